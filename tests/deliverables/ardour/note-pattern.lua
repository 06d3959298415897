ardour {
    ["type"] = "dsp",
    name = "Zentaro Test Notes",
    category = "Utility",
    license = "MIT",
    author = "Zentaro",
    description = [[Plays key 60 at velocity 100 from 0.5, 2.0 and 4.0 seconds of the session, 1.5 seconds each, sample-accurately while the transport rolls (an export rolls it too).]]
}

function dsp_ioconfig ()
    return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 } }
end

local rate = 48000
local starts = { 0.5, 2.0, 4.0 }
local length = 1.5

function dsp_init (sampleRate)
    rate = sampleRate
end

function dsp_run (_, _, n_samples)
    if not Session:transport_rolling () then
        return
    end
    local blockStart = Session:transport_sample ()
    local count = 0
    local function send (second, status, velocity)
        local at = math.floor (second * rate + 0.5)
        if at >= blockStart and at < blockStart + n_samples then
            count = count + 1
            midiout[count] = { time = at - blockStart + 1, data = { status, 60, velocity } }
        end
    end
    for _, start in ipairs (starts) do
        send (start, 0x90, 100)
        send (start + length, 0x80, 0)
    end
end
