// SFZ instruments read into the intermediate tree, mapped into the preset vocabulary and opened
// through the file manager, with the diagnostics a malformed file gives.
#include "ZTFileManagerTestSupport.h"
#include "ZTImportTestSupport.h"

#include "files/ZTImportConverter.h"
#include "files/ZTSfzParser.h"

#include <sstream>

namespace
{
// What one parse leaves behind, both parts flattened to text, so that a case is checked with two
// string comparisons and a failure prints the whole tree.
struct Parsed
{
    juce::String tree, errors;
};

// Parses text held in memory. The file is only the place the text is taken to come from, which
// matters once it includes others; the default path need not exist.
Parsed parse (const juce::String& text, const juce::File& file = juce::File ("/nonexistent/instrument.sfz"))
{
    // Declared before the parser that writes into it, and read only after parsing, when the
    // messages are complete.
    std::ostringstream errors;
    ZTSfzParser parser (errors);
    parser.parseText (text, file);
    return { describeTree (parser.getRoot()), juce::String (errors.str()) };
}

// The same result through a real file, so that reading the bytes, decoding them and failing to
// read are covered too.
Parsed parseFile (const juce::File& file)
{
    std::ostringstream errors;
    ZTSfzParser parser (errors);
    parser.parseFile (file);
    return { describeTree (parser.getRoot()), juce::String (errors.str()) };
}

// The tail of the message for a header the parser does not know. Messages are compared whole, so
// the newline counts, and two of them in a row are simply joined.
const juce::String unsupported = " is unsupported by VIV2ED!\n";
const juce::String valueEndError = "ERROR: Unable to determine the end of the opcode's value.\n";
} // namespace

//==============================================================================
TEST (ZTSfzParser, ReadsHeadersOpcodesCommentsAndVariables)
{
    // Trees are written as type{properties}[children], with properties in the order in which they
    // were first set. A region outside any group gets an unnamed group around it, which is why
    // "group{}" shows up where the text has none.
    struct Case
    {
        const char* what;
        // An empty errors string is a check as well: the parser must stay silent on that input.
        juce::String text, tree, errors;
    };
    // A lone global level stays on the root, while a master's opcodes are copied into each group
    // below it: ampeg_release=1 appears in both groups of the first master and in none of the
    // second. Once a second global level follows, the values move down instead, so volume=-6 and
    // volume=-12 each sit on their own groups and the root is empty. Longer variable names go
    // first because $KEY would otherwise turn $KEYCENTER into 60CENTER. An unknown header is
    // reported and its opcodes are dropped, yet the next region is still read.
    const Case cases[] = {
        { "one region", "<region> sample=a.wav", "sfz{}[group{}[region{sample=a.wav}]]", "" },
        { "regions without a group share one and nothing else",
          "<region> sample=a.wav lokey=60 <region> sample=b.wav",
          "sfz{}[group{}[region{sample=a.wav,lokey=60},region{sample=b.wav}]]", "" },
        { "a sample name with spaces, followed on its line",
          "<region>sample=My Piano.wav lokey=60\n<region>sample=My Piano.wav",
          "sfz{}[group{}[region{sample=My Piano.wav,lokey=60},region{sample=My Piano.wav}]]", "" },
        { "line and block comments", "// a comment\n/* <region> sample=x.wav\n*/<region> sample=a.wav // a note\n",
          "sfz{}[group{}[region{sample=a.wav}]]", "" },
        { "a comment holding = after the last opcode", "<region> a=1 // b=2", "sfz{}[group{}[region{a=1}]]", "" },
        { "CRLF line ends and tab indents", "<group>\r\n\tlokey=c#4\r\n<region>\r\n\tsample=..\\Samples\\Piano C4.wav\r\n",
          "sfz{}[group{lokey=c#4}[region{sample=..\\Samples\\Piano C4.wav}]]", "" },
        { "values never run past their line", "<region> sample=a.wav\nstray words\nlokey=60",
          "sfz{}[group{}[region{sample=a.wav,lokey=60}]]", "" },
        { "the later of two equal opcodes wins in the first one's place", "<region> lokey=60 hikey=62 lokey=61",
          "sfz{}[group{}[region{lokey=61,hikey=62}]]", "" },
        { "opcodes before the first header are ignored", "sample=a.wav <region> sample=b.wav",
          "sfz{}[group{}[region{sample=b.wav}]]", "" },
        { "a region followed only by white space", "<region>   \r\n", "sfz{}[group{}[region{}]]", "" },
        { "global, master and group levels",
          "<global> volume=-6 <master> ampeg_release=1 <group> lokey=10 <region> sample=a.wav "
          "<group> <region> sample=b.wav <master> <region> sample=c.wav",
          "sfz{volume=-6}[group{ampeg_release=1,lokey=10}[region{sample=a.wav}],group{ampeg_release=1}[region{sample=b.wav}],"
          "group{}[region{sample=c.wav}]]",
          "" },
        { "a group's own opcode overrides its master's", "<master> lokey=1 hikey=2 <group> hikey=3 <region>",
          "sfz{}[group{lokey=1,hikey=3}[region{}]]", "" },
        { "a region after a new global level does not join the group before it",
          "<group> lokey=60 <global> <region> sample=a.wav", "sfz{}[group{lokey=60},group{}[region{sample=a.wav}]]", "" },
        { "a second global level applies to the groups after it only",
          "<global> volume=-6 <group> <region> sample=a.wav <global> volume=-12 <group> <region> sample=b.wav",
          "sfz{}[group{volume=-6}[region{sample=a.wav}],group{volume=-12}[region{sample=b.wav}]]", "" },
        { "a later global level starts afresh and never reaches back",
          "<global> volume=-6 <region> sample=a.wav <global> ampeg_release=1 <region> sample=b.wav",
          "sfz{}[group{volume=-6}[region{sample=a.wav}],group{ampeg_release=1}[region{sample=b.wav}]]", "" },
        { "a group's own and its master's values win over a later global level's",
          "<global> volume=-6 lokey=1 <master> lokey=2 <group> volume=-3 <region> <global> volume=-12 group_label=x <group> <region>",
          "sfz{}[group{lokey=2,volume=-3}[region{}],group{volume=-12}[region{}]]", "" },
        { "default_path goes before every later sample",
          "<region> sample=a.wav <control> default_path=Samples\\Piano\\ <region> sample=b.wav <region> sample=*sine",
          "sfz{}[group{}[region{sample=a.wav},region{sample=Samples\\Piano\\b.wav},region{sample=*sine}]]", "" },
        { "variables, the longest name first",
          "#define $KEY 60\n#define $KEYCENTER 62\n<region> sample=a.wav key=$KEY pitch_keycenter=$KEYCENTER",
          "sfz{}[group{}[region{sample=a.wav,key=60,pitch_keycenter=62}]]", "" },
        { "a variable that names itself is replaced once", "#define $A $A$A\n<region> sample=$A.wav",
          "sfz{}[group{}[region{sample=$A$A.wav}]]", "" },
        { "spaces around the first =", "<region> lokey = 60 hikey=62", "sfz{}[group{}[region{}]]", valueEndError },
        { "spaces around a lone =", "<region> lokey = 60", "sfz{}[group{}[region{lokey=60}]]", "" },
        { "a capitalised header", "<Region> sample=a.wav", "sfz{}", "The header '<Region>'" + unsupported },
        { "a header without its >", "<region\nsample=a.wav", "sfz{}", "The header '<region'" + unsupported },
        { "curve and effect headers",
          "<curve> v000=0 <effect> type=lpf <region> sample=a.wav",
          "sfz{}[group{}[region{sample=a.wav}]]", "The header '<curve>'" + unsupported + "The header '<effect>'" + unsupported },
        { "a #define without a variable", "#define KEY 60\n<region> key=1", "sfz{}[group{}[region{key=1}]]",
          "ERROR: The #define directive '#define KEY 60' names no $ variable.\n" },
    };

    // The checks do not stop the loop, so one run reports each failing case by its description.
    for (const auto& c : cases)
    {
        const auto parsed = parse (c.text);
        EXPECT_EQ (parsed.tree, c.tree) << c.what;
        EXPECT_EQ (parsed.errors, c.errors) << c.what;
    }
}

// Include paths are resolved against the file that contains the directive, and a refused include
// costs one message while the text after it is still read.
TEST (ZTSfzParser, IncludesFilesBesideTheIncludingFileAndStopsAtCyclesAndMissingFiles)
{
    ZTScopedTempFolder temp;
    // The parent folder is created first, because names such as "parts/common.sfz" lie in
    // subfolders that do not exist yet.
    auto write = [&] (const juce::String& name, const juce::String& text) {
        const auto file = temp / name;
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
        return file;
    };

    // Names "more.sfz" without its folder, so it is found only if the search starts in parts and
    // not beside main.sfz. The group it opens stays open after the include ends, and the region in
    // main.sfz joins it.
    write ("parts/common.sfz", "#define $VEL 64\n<group> lovel=$VEL\n#include \"more.sfz\"\n");
    // Has no header of its own, so its opcode goes to whatever is open at the include: the group
    // of common.sfz in the first case, nothing in the backslash case, where it is ignored.
    write ("parts/more.sfz", "hivel=127\n");
    // The case passes this same text as the start of "loop a.sfz". The parser must therefore count
    // the starting file as open already, or it would read the region of "loop b.sfz" a second time
    // before noticing the cycle.
    write ("loop a.sfz", "<group> lokey=1\n#include \"loop b.sfz\"\n");
    write ("loop b.sfz", "<region> sample=b.wav\n#include \"loop a.sfz\"\n");
    write ("self.sfz", "#include \"self.sfz\"\n<region> sample=s.wav\n");
    // A chain from 0.sfz to 19.sfz. Reading starts at 0.sfz and is refused at 16.sfz, so the last
    // link, to a 20.sfz that is not there, is never followed and no message about a missing file
    // joins the expected one.
    for (int i = 0; i < 20; ++i)
        write ("deep/" + juce::String (i) + ".sfz", "#include \"" + juce::String (i + 1) + ".sfz\"\n");

    struct Case
    {
        const char* what;
        // The file gives the text its location within the temporary folder. It is not read itself,
        // and main.sfz is in fact never written.
        juce::String file, text, tree, errors;
    };
    // In the last case each file holds nothing but an include, so stopping at the depth limit
    // leaves the bare root. The message for a nameless #include quotes the empty rest of its line.
    const Case cases[] = {
        { "nested includes with a variable", "main.sfz", "#include \"parts/common.sfz\"\n<region> sample=a.wav\n",
          "sfz{}[group{lovel=64,hivel=127}[region{sample=a.wav}]]", "" },
        { "backslashes in an include", "main.sfz", "#include \"parts\\more.sfz\"\n<region>",
          "sfz{}[group{}[region{}]]", "" },
        { "a cycle of two files", "loop a.sfz", "<group> lokey=1\n#include \"loop b.sfz\"\n",
          "sfz{}[group{lokey=1}[region{sample=b.wav}]]",
          "ERROR: The included file \"loop a.sfz\" includes itself; it is read once.\n" },
        { "a file that includes itself", "self.sfz", "#include \"self.sfz\"\n<region> sample=s.wav\n",
          "sfz{}[group{}[region{sample=s.wav}]]",
          "ERROR: The included file \"self.sfz\" includes itself; it is read once.\n" },
        { "a missing include", "main.sfz", "#include \"gone.sfz\"\n<region> sample=a.wav",
          "sfz{}[group{}[region{sample=a.wav}]]", "ERROR: The included file \"gone.sfz\" was not found.\n" },
        { "an include without a name", "main.sfz", "#include\n<region>", "sfz{}[group{}[region{}]]",
          "ERROR: The #include directive '' names no file.\n" },
        { "includes nested too deep", "deep/0.sfz", "#include \"1.sfz\"\n", "sfz{}",
          "ERROR: The included file \"16.sfz\" is nested more than 16 includes deep and is skipped.\n" },
    };

    for (const auto& c : cases)
    {
        const auto parsed = parse (c.text, temp / c.file);
        EXPECT_EQ (parsed.tree, c.tree) << c.what;
        EXPECT_EQ (parsed.errors, c.errors) << c.what;
    }
}

// Covers the cap on the expanded text: what was read before the cap is kept, and the message comes
// once although many includes are still waiting at that point.
TEST (ZTSfzParser, AnInstrumentThatGrowsBeyondTheLimitStopsThere)
{
    ZTScopedTempFolder temp;
    // Each level includes the next twice: 2^12 copies of the last one's text.
    for (int level = 0; level < 12; ++level)
        (temp / ("level " + juce::String (level) + ".sfz"))
            .replaceWithText ("#include \"level " + juce::String (level + 1) + ".sfz\"\n#include \"level "
                              + juce::String (level + 1) + ".sfz\"\n");
    (temp / "level 12.sfz").replaceWithText ("<region> sample=a.wav\n");

    std::ostringstream errors;
    // The second argument caps the expanded text, here at 4096 bytes, far below what the doubling
    // levels produce.
    ZTSfzParser parser (errors, 4096);
    parser.parseFile (temp / "level 0.sfz");
    EXPECT_EQ (juce::String (errors.str()),
               "ERROR: The instrument grows beyond 4096 bytes once its includes and variables are expanded; the rest "
               "is ignored.\n");
    // What fitted stays: each region takes at least its own line of 22 bytes.
    const auto kept = parser.getRoot().getChild (0).getNumChildren();
    // The bounds replace an exact count, as other text such as line ends may take room too. At 22
    // bytes a region at most 186 fit, and more than 100 shows that the text before the cap was not
    // thrown away.
    EXPECT_GT (kept, 100);
    EXPECT_LE (kept, 4096 / 22);

    // Runs with the default limits. The stream still holds the first parser's message and is not
    // compared again.
    ZTSfzParser unlimited (errors);
    unlimited.parseFile (temp / "level 0.sfz");
    // This 4096 is the number of regions, 2^12, and only happens to equal the byte limit above.
    // Getting there takes 2 + 4 + ... + 4096 = 8190 includes, which stays under the default budget
    // of 16384.
    EXPECT_EQ (unlimited.getRoot().getChild (0).getNumChildren(), 4096);
}

// The choice is made for the text as a whole: a single invalid sequence makes each byte a
// character of the same value, and nothing is dropped or replaced by a placeholder.
TEST (ZTSfzParser, ReadsUtf8OrElseOneCharacterPerByte)
{
    struct Case
    {
        const char* what;
        // Raw bytes with their own length, since a string literal could not carry the case with a
        // zero in the middle.
        std::vector<juce::uint8> bytes;
        juce::String text;
    };
    // Decoded explicitly, because a plain narrow string given to juce::String is expected to be
    // ASCII. The escape \xbb ends at the t, which is no hex digit.
    const auto flute = juce::String (juce::CharPointer_UTF8 ("Fl\xc3\xbbte"));
    // The first two cases reach the same word by different routes: c3 bb is the UTF-8 form of
    // U+00FB, and a lone fb is that character in ISO 8859-1. The next three look like UTF-8 but
    // are not valid: five-byte forms and encoded surrogates are forbidden, and e2 announces three
    // bytes where two follow. With the zero byte the given size is 4, yet only the two characters
    // before it count.
    const Case cases[] = {
        { "UTF-8", { 'F', 'l', 0xc3, 0xbb, 't', 'e' }, flute },
        { "ISO 8859-1", { 'F', 'l', 0xfb, 't', 'e' }, flute },
        { "a five-byte sequence", { 'a', 0xf8, 0x88, 0x80, 0x80, 0x80 },
          juce::String::charToString (0x61) + juce::String::charToString (0xf8) + juce::String::charToString (0x88)
              + juce::String::charToString (0x80) + juce::String::charToString (0x80) + juce::String::charToString (0x80) },
        { "a surrogate", { 0xed, 0xa0, 0x80 },
          juce::String::charToString (0xed) + juce::String::charToString (0xa0) + juce::String::charToString (0x80) },
        { "a sequence cut short", { 'a', 0xe2, 0x82 }, juce::String::charToString (0x61) + juce::String::charToString (0xe2)
                                                           + juce::String::charToString (0x82) },
        { "a zero byte ends the text", { 'a', 'b', 0, 'c' }, "ab" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ZTSfzParser::textFromBytes (c.bytes.data(), c.bytes.size()), c.text) << c.what;

    ZTScopedTempFolder temp;
    const auto file = temp / "Bom.sfz";
    const char withMark[] = "\xef\xbb\xbf<region> sample=a.wav";
    // The size leaves out the terminating zero of the literal, which would otherwise be written to
    // the file as a byte.
    file.replaceWithData (withMark, sizeof (withMark) - 1);
    // The byte-order mark must leave no trace in the tree, and no line end is needed after the
    // last opcode.
    EXPECT_EQ (parseFile (file).tree, "sfz{}[group{}[region{sample=a.wav}]]");
}

// The counterpart of an empty file, which gives the same bare root but no message. The message is
// what tells the two apart.
TEST (ZTSfzParser, AFileThatCannotBeReadGivesAnEmptyTreeAndSaysSo)
{
    const auto parsed = parseFile (juce::File ("/nonexistent/Piano.sfz"));
    EXPECT_EQ (parsed.tree, "sfz{}");
    EXPECT_EQ (parsed.errors, "ERROR: The SFZ file \"/nonexistent/Piano.sfz\" could not be read.\n");
}

//==============================================================================
TEST (ZTSfzConversion, MapsEveryOpcodeIntoThePresetVocabulary)
{
    struct Case
    {
        // The depth at which the opcode stands. It matters for group_label, which becomes a name
        // at level 1 and gives nothing at 0 or 2.
        int level;
        const char* opcode;
        const char* value;
        // What the target must hold afterwards, in order. Empty means that the opcode, its level
        // or its value has no counterpart and nothing is set.
        juce::String attributes;
    };
    // Note names count twelve per octave from c-1 = 0 in either case of letter: c4 is (4 + 1) * 12
    // = 60, eb3 is 48 + 3 = 51 and g9 is 120 + 7 = 127. A name that is no note, such as h4, passes
    // through as written. Percentages are divided by 100, and so is tune after its fraction is
    // cut: 12.7 becomes 12 and then 0.12. The opcodes group=3 and off_by=3 must produce the same
    // tag, since that is what ties the silencing to the voices.
    const Case cases[] = {
        { 1, "group_label", "Pads", "name=Pads" },
        { 0, "group_label", "Pads", "" },
        { 2, "group_label", "Pads", "" },
        { 2, "amp_veltrack", "100", "ampVelTrack=1.0" },
        { 2, "amp_veltrack", "35", "ampVelTrack=0.35" },
        { 2, "ampeg_attack", "0.5", "attack=0.5" },
        { 2, "ampeg_decay", "1.5", "decay=1.5" },
        { 2, "ampeg_sustain", "50", "sustain=0.5" },
        { 2, "ampeg_release", "2", "release=2" },
        { 2, "group", "3", "tags=voice-group-3" },
        { 2, "off_by", "3", "silencedByTags=voice-group-3" },
        { 2, "off_mode", "normal", "silencingMode=normal" },
        { 2, "end", "999", "end=999" },
        { 2, "offset", "100", "start=100" },
        { 2, "key", "c4", "rootNote=60,loNote=60,hiNote=60" },
        { 2, "key", "c#4", "rootNote=61,loNote=61,hiNote=61" },
        { 2, "key", "62", "rootNote=62,loNote=62,hiNote=62" },
        { 0, "lokey", "eb3", "loNote=51" },
        { 1, "lokey", "A0", "loNote=21" },
        { 2, "hikey", "g9", "hiNote=127" },
        { 2, "hikey", "c-1", "hiNote=0" },
        { 2, "hikey", "h4", "hiNote=h4" },
        { 2, "pitch_keycenter", "C4", "rootNote=60" },
        { 2, "lovel", "1", "loVel=1" },
        { 2, "hivel", "64", "hiVel=64" },
        { 2, "loop_mode", "loop_continuous", "loopEnabled=true" },
        { 2, "loop_mode", "loop_sustain", "loopEnabled=true" },
        { 2, "loop_mode", "one_shot", "loopEnabled=false,ampEnvEnabled=false" },
        { 2, "loop_mode", "no_loop", "loopEnabled=false" },
        { 2, "loop_mode", "unknown_mode", "" },
        { 2, "loop_start", "4410", "loopStart=4410" },
        { 2, "loop_end", "8819", "loopEnd=8819" },
        { 2, "sample", "..\\Samples\\Piano C4.wav", "path=..\\Samples\\Piano C4.wav" },
        { 2, "seq_position", "2", "seqPosition=2,seqMode=round_robin" },
        { 1, "seq_length", "4", "seqLength=4,seqMode=round_robin" },
        { 2, "sw_previous", "c3", "previousNote=48" },
        { 2, "trigger", "release", "trigger=release" },
        { 2, "trigger", "release_key", "trigger=release" },
        { 2, "trigger", "first", "trigger=first" },
        { 2, "tune", "-50", "tuning=-0.5" },
        { 2, "tune", "12.7", "tuning=0.12" },
        { 2, "volume", "-6", "volume=-6dB" },
        { 2, "pan", "-30", "pan=-30" },
        { 2, "ampeg_hold", "1", "" },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree source ("region");
        // One opcode per source, stored as text, so numbers reach the mapping unconverted.
        source.setProperty (c.opcode, c.value, nullptr);
        juce::ValueTree target ("sample");
        ZTImportConverter::mapSfzOpcodes (source, target, c.level);
        const auto text = describeTree (target);
        // Compares the whole target, so an attribute set by mistake fails the case just as a
        // missing one does.
        EXPECT_EQ (text, "sample{" + c.attributes + "}") << c.opcode << "=" << c.value << " at level " << c.level;
    }
}

// Follows one text through parser and converter together, where the table above feeds the mapping
// single opcodes.
TEST (ZTSfzConversion, GlobalGroupAndRegionOpcodesLandOnTheirLevels)
{
    std::ostringstream errors;
    ZTSfzParser parser (errors);
    parser.parseText ("<global> ampeg_release=0.3 <group> group_label=Soft hivel=64 <region> sample=a.wav key=c4 "
                      "<group> <region> sample=b.wav lokey=70 hikey=72 lokey=71",
                      {});
    ZTImportConverter converter;
    // Takes the parsed root itself, whose own properties are the global opcodes.
    converter.convertSfz (parser.getRoot());

    const auto& root = converter.getRoot();
    // Stops here if the count is wrong, because the checks below address the children by position.
    ASSERT_EQ (root.getNumChildren(), 3);
    EXPECT_EQ (root.getChild (0).getType().toString(), "effects");
    EXPECT_EQ (root.getChild (1).getType().toString(), "ui");
    // The global release lands on the outer groups element and is not repeated below it. In the
    // second region lokey is given twice and the later 71 wins, while key=c4 in the first sets
    // three notes at once.
    EXPECT_EQ (describeTree (root.getChild (2)),
               "groups{release=0.3}[group{name=Soft,hiVel=64}[sample{path=a.wav,rootNote=60,loNote=60,hiNote=60}],"
               "group{}[sample{path=b.wav,loNote=71,hiNote=72}]]");
}

TEST (ZTImportTemplate, EveryImportedPresetStartsFromTheSameEffectsAndUserInterface)
{
    // The complete preset an import starts from, with an empty groups element. Bindings address
    // effects by position, 0 for the lowpass, 1 for the chorus and 2 for the reverb, so reordering
    // the effects would connect the knobs to the wrong ones.
    const auto expected = juce::parseXML (R"(<Zentaro>
  <effects>
    <effect type="lowpass" frequency="22000.0"/>
    <effect type="chorus" mix="0.0" modDepth="0.2" modRate="0.2"/>
    <effect type="reverb" wetLevel="0.5"/>
  </effects>
  <ui width="812" height="375" bgImage="Images/background.jpg">
    <tab name="main">
      <labeled-knob x="255" y="80" width="100" label="Attack" type="float" minValue="0.0" maxValue="5" value="0.2" textSize="16" textColor="AA000000" trackForegroundColor="CC000000" trackBackgroundColor="66999999"><binding type="amp" level="instrument" position="0" parameter="ENV_ATTACK"/></labeled-knob>
      <labeled-knob x="330" y="80" width="100" label="Decay" type="float" minValue="0.0" maxValue="5" value="1" textSize="16" textColor="AA000000" trackForegroundColor="CC000000" trackBackgroundColor="66999999"><binding type="amp" level="instrument" position="0" parameter="ENV_DECAY"/></labeled-knob>
      <labeled-knob x="405" y="80" width="100" label="Sustain" type="float" minValue="0.0" maxValue="1" value="1" textSize="16" textColor="AA000000" trackForegroundColor="CC000000" trackBackgroundColor="66999999"><binding type="amp" level="instrument" position="0" parameter="ENV_SUSTAIN"/></labeled-knob>
      <labeled-knob x="480" y="80" width="100" label="Release" type="float" minValue="0.01" maxValue="4.0" value="0.1" textSize="16" textColor="AA000000" trackForegroundColor="CC000000" trackBackgroundColor="66999999"><binding type="amp" level="instrument" position="0" parameter="ENV_RELEASE"/></labeled-knob>
      <labeled-knob x="562" y="80" width="100" label="Chorus" type="float" minValue="0.0" maxValue="1" value="0" textSize="16" textColor="AA000000" trackForegroundColor="CC000000" trackBackgroundColor="66999999"><binding type="effect" level="instrument" position="1" parameter="FX_MIX"/></labeled-knob>
      <labeled-knob x="635" y="80" width="100" label="Tone" type="float" minValue="0.5" maxValue="1" value="1" textSize="16" textColor="AA000000" trackForegroundColor="CC000000" trackBackgroundColor="66999999"><binding type="effect" level="instrument" position="0" parameter="FX_FILTER_FREQUENCY" translation="table" translationTable="0,33;0.3,150;0.4,450;0.5,1100;0.7,4100;0.9,11000;1.0001,22000"/></labeled-knob>
      <labeled-knob x="710" y="80" width="100" label="Reverb" type="percent" minValue="0" maxValue="100" value="50" textSize="16" textColor="CC000000" trackForegroundColor="CC000000" trackBackgroundColor="66999999"><binding type="effect" level="instrument" position="2" parameter="FX_REVERB_WET_LEVEL" translation="linear" translationOutputMin="0" translationOutputMax="1"/></labeled-knob>
    </tab>
  </ui>
  <groups/>
</Zentaro>)");
    // parseXML returns null for malformed text, and the pointer is used in the loop below.
    ASSERT_NE (expected, nullptr);

    ZTImportConverter sfz;
    // A bare root without groups adds nothing, so only the template remains. The empty argument to
    // convertExs does the same for the other format.
    sfz.convertSfz (juce::ValueTree ("sfz"));
    ZTImportConverter exs;
    exs.convertExs ({});

    // Pointers, so that the list refers to the two converters instead of copying them.
    for (auto* converted : { &sfz, &exs })
    {
        const auto xml = converted->getRoot().createXml();
        ASSERT_NE (xml, nullptr);
        // With false the order of attributes must match too. Values are compared as text, so "5"
        // and "5.0" would count as different.
        EXPECT_TRUE (xml->isEquivalentTo (expected.get(), false)) << xml->toString();
    }
}

//==============================================================================
// Instruments written the way real libraries write them, opened through the file manager.

namespace
{
// The temporary home comes first, so it is in place before the host is built and outlives it. The
// reference to the file manager points into the host and has to follow it; replacing the host
// during a test would leave it dangling.
struct ZTSfzOpenTest : ::testing::Test
{
    /** A copy of a fixture instrument's folder, with the samples it names made as sines. */
    juce::File copyFixture (const juce::String& folderName, const juce::StringArray& samples)
    {
        const auto source = juce::File (ZENTARO_SFZ_FIXTURES).getChildFile (folderName);
        const auto copy = temp / folderName;
        // A check that carries on after failing, as the fatal kind cannot be used in a function
        // that returns a value.
        EXPECT_TRUE (source.copyDirectoryTo (copy));
        for (const auto& sample : samples)
        {
            ZTTestSine sine;
            // Long enough for the loops of the pad instrument: with 8820 samples the last index is
            // 8819, exactly its loop end.
            sine.lengthInSamples = 8820;
            writeSineFile (copy.getChildFile (sample), sine);
        }
        return copy;
    }

    // True only if the file was accepted and its loading has come to an end. A refused file
    // returns at once without waiting.
    bool open (const juce::File& file)
    {
        const auto result = files.openFile (juce::URL (file), false, false, ZTSampleLoadingStatus::contextUserAction);
        // Loading goes on after openFile returns, so sounds and tree may be inspected only once no
        // load is in progress.
        return result.success && ZTTestFileManagerHost::runUntil ([this] { return ! files.isLoadInProgress(); });
    }

    ZTScopedTemporaryHome home;
    ZTScopedTempFolder temp;
    std::unique_ptr<ZTTestFileManagerHost> host = std::make_unique<ZTTestFileManagerHost>();
    ZTFileManager& files = host->fileManager;
};
} // namespace

TEST_F (ZTSfzOpenTest, ALibraryProgramFindsItsSamplesThroughBackslashesSpacesAndParentFolders)
{
    const juce::StringArray samples { "Samples/Upright C4 soft.wav", "Samples/Upright C#4 soft.wav",
                                      "Samples/Upright D4 soft.wav", "Samples/Upright C4 hard.wav",
                                      "Samples/Upright C#4 hard.wav", "Samples/Upright D4 hard.wav" };
    const auto folder = copyFixture ("Upright Keys", samples);

    // The program lies in Programs and its samples in the neighbouring Samples folder, so they are
    // found only by going up one folder first.
    ASSERT_TRUE (open (folder.getChildFile ("Programs/Upright Keys.sfz")));
    EXPECT_EQ (files.getPresetName(), "Upright Keys");
    EXPECT_EQ (host->getNumEngineSounds(), 6);

    const auto groups = host->presetTree.getChildWithName ("groups");
    EXPECT_EQ (groups["release"].toString(), "0.3");
    // Two velocity groups of three notes each, which together make the six sounds counted above.
    ASSERT_EQ (groups.getNumChildren(), 2);
    EXPECT_EQ (groups.getChild (0)["name"].toString(), "Soft");
    EXPECT_EQ (groups.getChild (1)["hiVel"].toString(), "127");
    // The second sample of the second group, the hard C#4, chosen because its name holds both
    // spaces and a #.
    const auto sharp = groups.getChild (1).getChild (1);
    // Separators are unified first and only the end is compared, so the check holds whichever way
    // the path is kept.
    EXPECT_TRUE (sharp["path"].toString().replaceCharacter ('\\', '/').endsWith ("Samples/Upright C#4 hard.wav"))
        << sharp["path"].toString();
    EXPECT_EQ ((int) sharp["rootNote"], 61);
    EXPECT_EQ (sharp["volume"].toString(), "-3dB");
    EXPECT_EQ ((int) groups.getChild (0).getChild (2)["hiNote"], 64);
}

TEST_F (ZTSfzOpenTest, AnIncludeVariablesAndADefaultPathShapeALoopingPad)
{
    const auto folder = copyFixture ("String Pad", { "Pad Samples/Pad A3.wav", "Pad Samples/Pad A4.wav" });

    ASSERT_TRUE (open (folder.getChildFile ("String Pad.sfz")));
    // Shows that both samples were found and loaded, which the converted tree alone could not
    // prove.
    EXPECT_EQ (host->getEngineSoundNames().joinIntoString ("|"), "Pad A3.wav|Pad A4.wav");

    // The file is parsed and converted once more by hand, which gives access to the parser's
    // messages and to the tree as the converter leaves it.
    std::ostringstream errors;
    ZTSfzParser parser (errors);
    parser.parseFile (folder.getChildFile ("String Pad.sfz"));
    ZTImportConverter converter;
    converter.convertSfz (parser.getRoot());
    EXPECT_EQ (juce::String (errors.str()), "");
    // Attributes follow the order of the opcodes, so rootNote comes after the note range here,
    // whereas the single opcode key puts it first. The default path stands in front of both names
    // with its backslash untouched, and 57 and 69 are A3 and A4 by the rule that c4 is 60.
    EXPECT_EQ (describeTree (converter.getRoot().getChildWithName ("groups")),
               "groups{}[group{attack=0.05,sustain=0.8,release=1.5}["
               "sample{path=Pad Samples\\Pad A3.wav,loNote=45,hiNote=59,rootNote=57,loopEnabled=true,loopStart=4410,loopEnd=8819},"
               "sample{path=Pad Samples\\Pad A4.wav,loNote=60,hiNote=84,rootNote=69,loopEnabled=true,loopStart=4410,loopEnd=8819}]]");
}

// Converting and opening treat emptiness differently: the converter returns a usable template,
// while the file manager refuses the file and must leave all loaded state as it was.
TEST_F (ZTSfzOpenTest, AnEmptyInstrumentConvertsToTheTemplateAloneButOpeningItKeepsTheLoadedPreset)
{
    ZTImportConverter converter;
    converter.convertSfz (juce::ValueTree ("sfz"));
    EXPECT_EQ (converter.getRoot().getChildWithName ("effects").getNumChildren(), 3);
    EXPECT_EQ (converter.getRoot().getChildWithName ("ui").getChildWithName ("tab").getNumChildren(), 7);
    EXPECT_EQ (converter.getRoot().getChildWithName ("groups").getNumChildren(), 0);

    writeSineFile (temp / "a.wav", ZTTestSine {});
    const auto kept = temp / "Kept.sfz";
    kept.replaceWithText ("<region> sample=a.wav key=60\n");
    ASSERT_TRUE (open (kept));
    // Kept as text, because a copied ValueTree shares its data with the original and would compare
    // equal even after a change.
    const auto tree = host->presetTree.toXmlString();

    const auto file = temp / "Empty.sfz";
    file.create();
    // Starts after the first instrument is open, so it catches only what the empty file causes.
    ZTLogCapture log (ZTLog::levelError);
    EXPECT_FALSE (open (file));
    EXPECT_EQ (host->presetTree.toXmlString(), tree);
    // The refused file must not become the current one either, so URL, tree and sounds all still
    // belong to Kept.sfz.
    EXPECT_EQ (files.getCurrentUrl(), juce::URL (kept));
    EXPECT_EQ (host->getNumEngineSounds(), 1);
    EXPECT_EQ (log.linesContaining ("The SFZ file \"" + file.getFullPathName() + "\" is empty. Nothing was imported").size(), 1);
}

// None of the samples named here is written, and opening still succeeds: a missing sample does not
// stop the import or its count.
TEST_F (ZTSfzOpenTest, WhatTheImportLeavesOutIsCountedForTheNoteAndTheLog)
{
    struct Case
    {
        const char* text;
        const char* leftOut;
    };
    // In the second case cutoff counts twice, once in the group and once in a region. The
    // group_label of the group is mapped, so only the one in the region counts, and loop_mode is
    // listed because its value is unknown. An unsupported header is counted as a header, without
    // the opcodes under it, and default_path is not listed since it was used.
    const Case cases[] = {
        { "<region> sample=a.wav key=60 loop_mode=one_shot trigger=release\n", "" },
        { "<control> set_cc1=0 default_path=../\n<curve> v000=0 v127=1\n"
          "<group> group_label=Pads cutoff=500\n<region> sample=a.wav key=60 cutoff=800 fil_type=lpf_2p group_label=x\n"
          "<region> sample=a.wav key=62 loop_mode=sometimes\n<effect> type=reverb\n<effect> type=delay\n",
          "Left out of the import (not mapped to Zentaro): opcodes cutoff x2, fil_type x1, group_label x1, "
          "loop_mode x1, set_cc1 x1; headers <curve> x1, <effect> x2." },
        // A master's opcodes reach every group below it, yet the user wrote them once.
        { "<master> amplfo_depth=3\n<group>\n<region> sample=a.wav\n<group>\n<region> sample=b.wav\n",
          "Left out of the import (not mapped to Zentaro): opcodes amplfo_depth x1." },
    };
    for (const auto& c : cases)
    {
        const auto file = temp / "Instrument.sfz";
        file.replaceWithText (c.text);
        // A new capture for each round, as the file name is the same in all of them and older
        // lines would be counted again.
        ZTLogCapture log (ZTLog::levelWarning);
        ASSERT_TRUE (open (file)) << c.text;
        EXPECT_EQ (files.getImportLeftOut(), c.leftOut) << c.text;
        // One warning if something was left out and none otherwise; the first character of the
        // expected text tells which.
        EXPECT_EQ (log.linesContaining ("Instrument.sfz: Left out of the import").size(), *c.leftOut != 0 ? 1 : 0) << c.text;
    }

    // A preset that was not imported has nothing left out.
    const auto preset = temp / "Plain.ztpreset";
    preset.replaceWithText ("<Zentaro><groups/></Zentaro>");
    ASSERT_TRUE (open (preset));
    // The last import did leave something out, so this also shows that opening another preset
    // clears the note.
    EXPECT_EQ (files.getImportLeftOut(), "");
}

// The cap on expanded text cannot end such input by itself, since includes that contribute no text
// never reach it. The number of files read and their bytes are therefore limited separately.
TEST (ZTSfzParser, EveryIncludeCountsAgainstABudgetSoAFanOutOfIncludesEnds)
{
    // Each of seven levels includes the next ten times: ten million reads without a budget.
    const auto fanout = juce::File (ZT_FILES_FIXTURES).getChildFile ("sfz-include-fanout/fanout.sfz");
    const auto parsed = parseFile (fanout);
    EXPECT_EQ (parsed.errors, "ERROR: The instrument reads more than 16384 included files or 268435456 bytes of them; "
                              "the rest is ignored.\n");

    // Files of nothing but includes add no text, yet their bytes count.
    ZTScopedTempFolder temp;
    // Each leaf is a single comment of a little over 2000 bytes. Seventeen of them exceed 32768,
    // so the budget is gone long before the hundredth include.
    const auto includes = juce::String::repeatedString ("#include \"leaf.sfz\"\n", 100);
    (temp / "leaf.sfz").replaceWithText ("// " + juce::String::repeatedString ("x", 2000) + "\n");
    (temp / "main.sfz").replaceWithText (includes + "<region> sample=a.wav\n");
    std::ostringstream errors;
    // The byte budget follows the text limit: 4096 here gives 32768, eight times as much, while
    // the limit of 16384 files stays the same.
    ZTSfzParser parser (errors, 4096);
    parser.parseFile (temp / "main.sfz");
    EXPECT_EQ (juce::String (errors.str()),
               "ERROR: The instrument reads more than 16384 included files or 32768 bytes of them; the rest is ignored.\n");
}

// An existing file without content is valid input for the parser; refusing it is left to the file
// manager.
TEST (ZTSfzParser, AnEmptyFileGivesAnEmptyTree)
{
    ZTScopedTempFolder temp;
    (temp / "Empty.sfz").create();
    const auto parsed = parseFile (temp / "Empty.sfz");
    EXPECT_EQ (parsed.tree, "sfz{}");
    EXPECT_EQ (parsed.errors, "");
    // With size 0 a null pointer is allowed and gives an empty text.
    EXPECT_EQ (ZTSfzParser::textFromBytes (nullptr, 0), "");
}
