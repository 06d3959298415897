-- Drives Ardour headless (ardour7-lua, Dummy backend) the way a user's project uses the plug-in.
--
--   session.lua new  <folder> <name> <VST3|LXVST|LV2> <plugin name> <save after seconds> <export file>
--                    [<step second> <parameter index> <parameter name> <normalised value> <normalised value after>]
--       a new session with one MIDI track: the test note pattern, then the plug-in; waits, saves,
--       then exports. With a step, an automation lane on the plug-in's parameter of that index
--       (which must have that name, unless the name is "-") holds the first value and steps to the
--       second at that second.
--   session.lua open <folder> <name> <export file>
--       reopens the saved session and exports it at once.
--
-- Exports are 7 seconds of the master bus as 32-bit float WAV. The last line printed is
-- "ZENTARO-ARDOUR: done" on success, "ZENTARO-ARDOUR: failed: <why>" otherwise.

local exportSeconds = 7
local floatPreset = "5f0c2a4e-6d1b-4a57-9c3e-2b7f6a1d8e90"

local function fail (why)
    print ("ZENTARO-ARDOUR: failed: " .. why)
    pcall (close_session)
    os.exit (1)
end

local function startEngine ()
    local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
    if not backend or backend:isnil () then fail ("no Dummy backend") end
    AudioEngine:start (false)
end

local function findPlugin (type, name)
    local wanted = ({ VST3 = ARDOUR.PluginType.VST3, LXVST = ARDOUR.PluginType.LXVST, LV2 = ARDOUR.PluginType.LV2 })[type]
    for p in ARDOUR.LuaAPI.list_plugins ():iter () do
        if p.type == wanted and p.name == name then return p end
    end
    local seen = {}
    for p in ARDOUR.LuaAPI.list_plugins ():iter () do
        if p.type == wanted then seen[#seen + 1] = p.name end
    end
    fail ("no " .. type .. " plug-in named " .. name .. " among: " .. table.concat (seen, ", "))
end

local function addAutomationStep (plugin, step)
    local al, cl, pd = ARDOUR.LuaAPI.plugin_automation (plugin, step.index)
    if al:isnil () then fail ("no automation for parameter " .. step.index) end
    if step.name ~= "-" and pd.label ~= step.name then fail ("parameter " .. step.index .. " is " .. pd.label .. ", not " .. step.name) end
    local at = math.floor (step.second * Session:nominal_sample_rate () + 0.5)
    local function value (normalised) return pd.lower + normalised * (pd.upper - pd.lower) end
    cl:set_interpolation (Evoral.InterpolationStyle.Discrete)
    cl:add (Temporal.timepos_t (0), value (step.from), false, false)
    cl:add (Temporal.timepos_t (at), value (step.to), false, false)
    local insert = plugin:to_insert ()
    local control = insert:to_automatable ():automation_control (Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, step.index), false)
    if control:isnil () then fail ("no automation control for parameter " .. step.index) end
    control:set_automation_state (ARDOUR.AutoState.Play)
    print ("ZENTARO-ARDOUR: automating " .. pd.label .. " from " .. step.from .. " to " .. step.to .. " at sample " .. at)
end

local function export (file)
    local e = Session:simple_export ()
    local dir = file:match ("^(.*)/[^/]*$")
    local name = file:match ("([^/]*)%.wav$")
    e:set_folder (dir)
    e:set_name (name)
    e:set_range (0, exportSeconds * Session:nominal_sample_rate ())
    if not e:set_preset (floatPreset) then fail ("the export preset is missing") end
    if not e:check_outputs () then fail ("nothing to export") end
    if not e:run_export () then fail ("the export failed") end
end

local action = arg[1]
if action == "new" then
    local folder, name, type, pluginName, saveAfter, exportFile = arg[2], arg[3], arg[4], arg[5], tonumber (arg[6]), arg[7]
    local step = arg[8] and { second = tonumber (arg[8]), index = tonumber (arg[9]), name = arg[10],
                              from = tonumber (arg[11]), to = tonumber (arg[12]) }
    startEngine ()
    if not create_session (folder, name, 48000) then fail ("could not create the session") end
    local info = findPlugin (type, pluginName)
    local tracks = Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
                                           ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2), true, info, nil, nil, 1,
                                           "Zentaro", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
    if tracks:size () ~= 1 then fail ("no track") end
    local track = tracks:front ()
    local plugin = track:nth_plugin (0)
    if plugin:isnil () then fail ("the plug-in did not load") end
    if saveAfter > 0 then ARDOUR.LuaAPI.usleep (math.floor (saveAfter * 1000000)) end
    -- The notes and the lane come after the wait: the save is what counts, and adding them takes no time.
    local notes = ARDOUR.LuaAPI.new_luaproc (Session, "Zentaro Test Notes")
    if notes:isnil () then fail ("the note pattern script is missing") end
    track:add_processor_by_index (notes, 0, nil, true)
    notes:activate ()
    if step then addAutomationStep (plugin, step) end
    Session:save_state ("", false, false, false, false, false)
    export (exportFile)
elseif action == "open" then
    local folder, name, exportFile = arg[2], arg[3], arg[4]
    startEngine ()
    if not load_session (folder, name) then fail ("could not reopen the session") end
    export (exportFile)
else
    fail ("unknown action " .. tostring (action))
end
close_session ()
print ("ZENTARO-ARDOUR: done")
