/*
 * Turns SFZ text into a tree of groups that hold regions, with opcodes stored as text properties.
 * The work has two stages: expand() goes through the lines, strips comments, applies #define and
 * #include (calling itself for included files) and writes one flat text, then tokenise() cuts that
 * text at its headers and passes the opcodes between them to readRun(). handleHeader() sets the
 * mode and the current group or region, and handleOpcode() stores each value where the mode
 * points. This state lives in members, so parseText() resets it first. Problems go to the error
 * stream, and what was parsed before them is kept.
 */
#include "files/ZTSfzParser.h"

#include "files/ZTImportConverter.h"
#include "foundation/ZTSafePath.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace
{
bool isLineBreak (juce::juce_wchar c) { return c == '\n' || c == '\r'; }

// Real libraries indent with tabs as often as with spaces.
bool isWhiteSpace (juce::juce_wchar c) { return c == ' ' || c == '\t' || isLineBreak (c); }

int firstLineBreak (const juce::String& text)
{
    const auto lf = text.indexOfChar ('\n');
    const auto cr = text.indexOfChar ('\r');
    // At least one index is -1 here, so the larger one is the break that exists, or -1 when there
    // is none.
    if (lf < 0 || cr < 0)
        return std::max (lf, cr);
    return std::min (lf, cr);
}

// The index counts characters, not bytes, so it can be passed straight to substring(). Returns -1
// when the text has no white space.
int lastWhiteSpace (const juce::String& text)
{
    int last = -1;
    int index = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++index)
        if (isWhiteSpace (p.getAndAdvance()))
            last = index;
    return last;
}

// Works on a whole file's text before it is split, so a comment may span lines. One that is never
// closed swallows the rest of that text, but not the text of the file that included it.
juce::String withoutBlockComments (const juce::String& text)
{
    if (! text.contains ("/*"))
        return text;

    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8());
    int from = 0;
    for (auto open = text.indexOf ("/*"); open >= 0; open = text.indexOf (from, "/*"))
    {
        result += text.substring (from, open);
        const auto close = text.indexOf (open + 2, "*/");
        if (close < 0)
            return result;
        // Keep the comment's line breaks so that a comment never joins two lines.
        for (auto c : text.substring (open, close))
            if (c == '\n')
                result += "\n";
        from = close + 2;
    }
    return result + text.substring (from);
}

juce::String withoutLineComment (const juce::String& line)
{
    const auto comment = line.indexOf ("//");
    return comment < 0 ? line : line.substring (0, comment);
}

/** Well-formed UTF-8 only: no overlong forms, surrogates, code points above U+10FFFF or
    sequences cut short. The framework's own check lets some of these through. */
bool isStrictUtf8 (const juce::uint8* bytes, size_t length)
{
    for (size_t i = 0; i < length;)
    {
        const auto lead = bytes[i];
        size_t extra = 0;
        juce::uint8 low = 0x80, high = 0xbf; // the allowed range of the first continuation byte
        if (lead < 0x80)
            extra = 0;
        else if (lead >= 0xc2 && lead <= 0xdf)
            extra = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            extra = 2;
            // After E0, a byte below A0 would make an overlong form. After ED, one above 9F would
            // make a surrogate: ED A0 80 would decode to U+D800.
            low = lead == 0xe0 ? 0xa0 : 0x80;
            high = lead == 0xed ? 0x9f : 0xbf;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            extra = 3;
            // After F0, a byte below 90 would be overlong, and after F4, one above 8F would pass
            // U+10FFFF.
            low = lead == 0xf0 ? 0x90 : 0x80;
            high = lead == 0xf4 ? 0x8f : 0xbf;
        }
        else
            return false;

        // i is below length, so the subtraction cannot wrap. With two bytes left and a lead of E2,
        // extra is 2 and only 1 byte follows, so the sequence is refused before the loop below
        // reads past the end.
        if (extra > length - i - 1)
            return false;
        for (size_t k = 1; k <= extra; ++k)
        {
            const auto next = bytes[i + k];
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xbf))
                return false;
        }
        i += extra + 1;
    }
    return true;
}

// A quoted name may hold spaces and runs to the closing quote, or to the end when that is missing.
// A bare name ends at its first space or tab.
juce::String quotedOrBareName (const juce::String& directiveArgument)
{
    const auto argument = directiveArgument.trim();
    if (argument.startsWithChar ('"'))
        return argument.substring (1).upToFirstOccurrenceOf ("\"", false, false);
    return argument.upToFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf ("\t", false, false);
}
} // namespace

ZTSfzParser::ZTSfzParser (std::ostream& errorStream, int maxExpanded)
    : errors (errorStream), maxExpandedBytes (maxExpanded)
{
}

// Decodes bytes up to the first zero byte as UTF-8 when they are strictly valid, and otherwise as
// Latin-1, where each byte is its own code point: a lone E9 becomes U+00E9.
juce::String ZTSfzParser::textFromBytes (const void* data, size_t numBytes)
{
    const auto* bytes = static_cast<const char*> (data);
    // The string functions below take an int length, so larger input is cut to what an int can
    // hold.
    const auto length = (int) std::min (numBytes, (size_t) std::numeric_limits<int>::max() - 1);
    if (bytes == nullptr || length == 0)
        return {};
    const auto* zero = static_cast<const char*> (std::memchr (bytes, 0, (size_t) length));
    const auto usable = zero != nullptr ? (int) (zero - bytes) : length;

    // A string of broken UTF-8 would be read past its end by later text operations.
    if (isStrictUtf8 (reinterpret_cast<const juce::uint8*> (bytes), (size_t) usable))
        return juce::String::fromUTF8 (bytes, usable);

    std::u32string latin1;
    latin1.reserve ((size_t) usable);
    // The step through unsigned char matters where char is signed: E9 would otherwise widen to
    // FFFFFFE9 instead of 000000E9.
    for (int i = 0; i < usable; ++i)
        latin1.push_back ((char32_t) (unsigned char) bytes[i]);
    return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::juce_wchar*> (latin1.c_str())));
}

juce::String ZTSfzParser::readText (const juce::File& file)
{
    juce::MemoryBlock contents;
    if (! file.loadFileAsData (contents))
        return {};
    // A byte order mark is not part of the first header.
    const auto* bytes = static_cast<const juce::uint8*> (contents.getData());
    // The size is tested first, so the three byte reads never go past a shorter file.
    const auto skip = contents.getSize() >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf ? 3u : 0u;
    return textFromBytes (bytes + skip, contents.getSize() - skip);
}

void ZTSfzParser::reportError (const juce::String& line)
{
    errors << line.toStdString() << "\n";
}

//==============================================================================
void ZTSfzParser::parseFile (const juce::File& sfzFile)
{
    // Stays empty when the file is refused. parseText() still runs then, so the result is an empty
    // root and not the tree of an earlier parse.
    juce::String text;
    if (! ZTSafePath::isRegularFile (sfzFile))
        reportError ("ERROR: The SFZ file \"" + sfzFile.getFullPathName() + "\" could not be read.");
    else if (sfzFile.getSize() > maxExpandedBytes)
        reportError ("ERROR: The SFZ file \"" + sfzFile.getFullPathName() + "\" is larger than "
                     + juce::String (maxExpandedBytes) + " bytes and is not read.");
    else
        text = readText (sfzFile);

    parseText (text, sfzFile);
}

void ZTSfzParser::parseText (const juce::String& text, const juce::File& sfzFile)
{
    root = juce::ValueTree ("sfz");
    currentGroup = {};
    currentRegion = {};
    masterOpcodes.clear();
    globalOpcodes.clear();
    globalsCarriedByGroups = false;
    defaultPath = {};
    mode = Mode::nowhere;
    instrumentFile = sfzFile;
    includeStack.clearQuick();
    // The instrument itself is the first entry, so an included file that names it again is
    // recognised as a cycle.
    includeStack.add (sfzFile);
    definitions.clear();
    expansionTooLarge = false;
    includedFiles = 0;
    includedBytes = 0;
    leftOut = {};

    juce::MemoryOutputStream expanded;
    // The result is ignored on purpose: when a limit stops the expansion, the text gathered so far
    // is still parsed.
    expand (text, sfzFile, 0, expanded);
    tokenise (expanded.toUTF8());
}

//==============================================================================
// Preparing the text: comments, variables and included files

bool ZTSfzParser::expand (const juce::String& text, const juce::File& textFile, int depth, juce::MemoryOutputStream& output)
{
    // Block comments go before the split because they may cover several lines, directives
    // included. A false from any line ends this text and, through include(), the texts that
    // included it.
    juce::StringArray lines;
    lines.addLines (withoutBlockComments (text));
    for (const auto& line : lines)
        if (! expandLine (line, textFile, depth, output))
            return false;
    return true;
}

// Returns false only when a size or count limit stops the whole expansion. A faulty directive is
// reported and returns true, so the following lines are still read.
bool ZTSfzParser::expandLine (const juce::String& line, const juce::File& textFile, int depth, juce::MemoryOutputStream& output)
{
    const auto code = withoutLineComment (line);
    const auto directive = code.trimStart();

    if (directive.startsWith ("#define"))
    {
        define (directive);
        return true;
    }
    if (directive.startsWith ("#include"))
        return include (directive.substring (8), textFile, depth, output);

    // Only ordinary lines are substituted. Directives were handled above with their text as
    // written, so a variable in an #include name or a #define value is not replaced.
    const auto substituted = substituteVariables (code);
    // Checked before writing, with one byte for the line break, so the output never exceeds the
    // limit. With a limit of 100 and 95 bytes held, a line of 4 bytes fits and one of 5 does not.
    if (output.getDataSize() + substituted.getNumBytesAsUTF8() + 1 > (size_t) maxExpandedBytes)
    {
        if (! expansionTooLarge)
            reportError ("ERROR: The instrument grows beyond " + juce::String (maxExpandedBytes)
                         + " bytes once its includes and variables are expanded; the rest is ignored.");
        expansionTooLarge = true;
        return false;
    }
    output << substituted << "\n";
    return true;
}

// From "#define $key 60" this takes the name "$key" and the value "60". The value is the rest of
// the line, so it may hold spaces or be empty, in which case the variable is replaced by nothing.
void ZTSfzParser::define (const juce::String& directive)
{
    const auto arguments = directive.substring (7).trim();
    const auto name = arguments.upToFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf ("\t", false, false);
    if (! name.startsWithChar ('$') || name.length() < 2)
    {
        reportError ("ERROR: The #define directive '" + directive.trim() + "' names no $ variable.");
        return;
    }

    const auto value = arguments.substring (name.length()).trim();
    // A repeated name changes the value for later lines only, since earlier lines have already
    // been expanded. The name keeps its length, so the order needs no new sort.
    for (auto& definition : definitions)
        if (definition.name == name)
        {
            definition.value = value;
            return;
        }

    definitions.push_back ({ name, value });
    // Longest names first, so that $key never replaces the start of $keycenter.
    std::stable_sort (definitions.begin(), definitions.end(),
                      [] (const Definition& a, const Definition& b) { return a.name.length() > b.name.length(); });
}

juce::String ZTSfzParser::substituteVariables (const juce::String& line) const
{
    if (definitions.empty() || ! line.containsChar ('$'))
        return line;

    // One pass, never re-reading a substituted value: a variable that names itself cannot loop.
    juce::MemoryOutputStream result;
    // Marks the first character not yet copied to the result. Text between matches is copied in
    // one piece when the next match or the end is reached.
    auto chunkStart = line.getCharPointer();
    for (auto p = line.getCharPointer(); ! p.isEmpty();)
    {
        const Definition* match = nullptr;
        // The list is ordered by length, so the first hit is the longest name that fits. A $ that
        // starts no known name stays in the text.
        if (*p == '$')
            for (const auto& definition : definitions)
                if (p.compareUpTo (definition.name.getCharPointer(), definition.name.length()) == 0)
                {
                    match = &definition;
                    break;
                }

        if (match == nullptr)
        {
            ++p;
            continue;
        }
        // No word end is required after the name: with $key set to 60, "$keyb" becomes "60b".
        result << juce::String (chunkStart, p) << match->value;
        p += match->name.length();
        chunkStart = p;
    }
    result << juce::String (chunkStart);
    return result.toUTF8();
}

// Looks beside the including file first, then in the instrument's folder. The last candidate is
// returned without a test, so the caller must check that it exists.
juce::File ZTSfzParser::findIncludedFile (const juce::String& name, const juce::File& textFile) const
{
    const auto portable = name.replaceCharacter ('\\', '/');
    if (juce::File::isAbsolutePath (portable))
        return juce::File (portable);

    const auto besideText = textFile.getParentDirectory().getChildFile (portable);
    if (besideText.existsAsFile())
        return besideText;
    return instrumentFile.getParentDirectory().getChildFile (portable);
}

bool ZTSfzParser::include (const juce::String& directive, const juce::File& textFile, int depth, juce::MemoryOutputStream& output)
{
    const auto name = quotedOrBareName (directive);
    if (name.isEmpty())
    {
        reportError ("ERROR: The #include directive '" + directive.trim() + "' names no file.");
        return true;
    }

    const auto file = findIncludedFile (name, textFile);
    // Only regular files: a device or a pipe named by a hostile instrument would block the read.
    if (! ZTSafePath::isRegularFile (file))
    {
        reportError ("ERROR: The included file \"" + name + "\" was not found.");
        return true;
    }
    // The stack holds only the files being read at this moment. A file may therefore be included
    // several times in a row, but not from within itself.
    if (includeStack.contains (file))
    {
        reportError ("ERROR: The included file \"" + name + "\" includes itself; it is read once.");
        return true;
    }
    // The instrument is at depth 0, so included files can stand at depths 1 to maxIncludeDepth -
    // 1.
    if (depth + 1 >= maxIncludeDepth)
    {
        reportError ("ERROR: The included file \"" + name + "\" is nested more than "
                     + juce::String (maxIncludeDepth) + " includes deep and is skipped.");
        return true;
    }

    if (file.getSize() > maxExpandedBytes)
    {
        reportError ("ERROR: The included file \"" + name + "\" is larger than " + juce::String (maxExpandedBytes)
                     + " bytes and is skipped.");
        return true;
    }

    // Every include counts, also those that add no text: the reads themselves are the cost.
    ++includedFiles;
    includedBytes += file.getSize();
    // Widened before the multiplication, which could overflow an int.
    const auto maxIncludedBytes = (juce::int64) maxExpandedBytes * includedBytesPerExpandedByte;
    // The file at hand is already in both totals, so the one that crosses a limit is not read.
    if (includedFiles > maxIncludedFiles || includedBytes > maxIncludedBytes)
    {
        reportError ("ERROR: The instrument reads more than " + juce::String (maxIncludedFiles) + " included files or "
                     + juce::String (maxIncludedBytes) + " bytes of them; the rest is ignored.");
        return false;
    }

    includeStack.add (file);
    const auto keepGoing = expand (readText (file), file, depth + 1, output);
    // Removed even when the nested text hit a limit, so the stack matches the open files again.
    includeStack.removeLast();
    return keepGoing;
}

//==============================================================================
// Headers and opcodes

void ZTSfzParser::tokenise (const juce::String& prepared)
{
    // A copy with one element per character lets the loops below index by position, which in UTF-8
    // would mean counting from the start each time.
    const auto utf32 = prepared.toUTF32();
    const std::u32string text (reinterpret_cast<const char32_t*> (utf32.getAddress()));
    const auto length = text.size();
    size_t position = 0;

    auto slice = [&text] (size_t from, size_t to) {
        return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::juce_wchar*> (text.data() + from)),
                             juce::CharPointer_UTF32 (reinterpret_cast<const juce::juce_wchar*> (text.data() + to)));
    };

    while (position < length)
    {
        while (position < length && isWhiteSpace ((juce::juce_wchar) text[position]))
            ++position;
        if (position >= length)
            break;

        const auto start = position;
        if (text[position] == '<')
        {
            // A header ends at its ">" or, when that is missing, at the end of its line.
            while (position < length && text[position] != '>' && ! isLineBreak ((juce::juce_wchar) text[position]))
                ++position;
            const auto closed = position < length && text[position] == '>';
            // The ">" is part of the slice, because handleHeader() compares with names such as
            // "<region>". A header without it matches none of them and is reported as unsupported.
            if (closed)
                ++position;
            handleHeader (slice (start, position));
            continue;
        }

        // The run goes on over line breaks to the next "<", so one run can hold many lines of
        // opcodes.
        while (position < length && text[position] != '<')
            ++position;
        readRun (slice (start, position));
    }
}

// Splits at "=", so each middle part holds one opcode's value followed by the next one's name.
// "sample=My Piano.wav lokey=60" gives "sample", "My Piano.wav lokey" and "60". A run without "="
// holds no opcode and is ignored.
void ZTSfzParser::readRun (const juce::String& run)
{
    if (! run.containsChar ('='))
        return;

    juce::StringArray parts;
    parts.addTokens (run, "=", "");
    auto name = parts[0].trim();

    for (int i = 1; i < parts.size(); ++i)
    {
        const auto& part = parts.getReference (i);
        const auto lineEnd = firstLineBreak (part);

        // No name follows the last value, so it takes the rest of its line. It may be empty,
        // unlike the values before it.
        if (i == parts.size() - 1)
        {
            handleOpcode (name, (lineEnd < 0 ? part : part.substring (0, lineEnd)).trim());
            return;
        }

        // The next opcode's name is the last word before its "=", so a value may hold spaces
        // (sample=My Piano.wav lokey=60) but never runs past its own line.
        const auto nameStart = lastWhiteSpace (part);
        // In "My Piano.wav lokey" the last white space is at 12, so the value is the first 12
        // characters and the next name starts at 13.
        auto valueEnd = nameStart;
        // When the value's line ends earlier, it is cut there: "60", a line break and "foo hikey"
        // give the value 60 and the name hikey, and foo is dropped.
        if (lineEnd >= 0 && lineEnd < valueEnd)
            valueEnd = lineEnd;
        // Reached by "a=b=c", where no white space separates a value from a name, and by an empty
        // value as in "key= lokey=60". The rest of the run is dropped, while opcodes already
        // handled stay.
        if (valueEnd <= 0 || isWhiteSpace (part[0]))
        {
            errors << "ERROR: Unable to determine the end of the opcode's value.\n";
            return;
        }

        handleOpcode (name, part.substring (0, valueEnd).trim());
        name = part.substring (nameStart + 1).trim();
    }
}

void ZTSfzParser::startGroup()
{
    currentGroup = juce::ValueTree ("group");
    // A group's master overrides its global level, and the group's own opcodes both.
    for (const auto* level : { &globalOpcodes, &masterOpcodes })
        for (const auto& opcode : *level)
            currentGroup.setProperty (opcode.name, opcode.value, nullptr);
    // The tree and currentGroup share the same node, so opcodes and regions added later through
    // currentGroup appear under the root.
    root.appendChild (currentGroup, nullptr);
}

void ZTSfzParser::startLaterGlobalLevel()
{
    // The opcodes on the root reach every group through the preset's fallback, which suits one
    // global level before all groups. A later one must not reach back: the groups before it
    // keep the values of their own global level as their own, and from here on each group
    // carries its global opcodes itself.
    if (! globalsCarriedByGroups)
    {
        // With volume=-6 on the root, a group that sets volume=-3 keeps it and a group without a
        // volume receives -6. This must happen before the root's properties are removed.
        for (auto group : root)
            for (int i = 0; i < root.getNumProperties(); ++i)
                if (const auto name = root.getPropertyName (i); ! group.hasProperty (name) && name != juce::Identifier ("group_label"))
                    group.setProperty (name, root[name], nullptr);
        root.removeAllProperties (nullptr);
        globalsCarriedByGroups = true;
    }
    globalOpcodes.clear();
}

void ZTSfzParser::handleHeader (const juce::String& header)
{
    if (header == "<control>")
    {
        mode = Mode::control;
    }
    else if (header == "<global>")
    {
        // A new global level starts a new scope: later regions never join an earlier group.
        mode = Mode::global;
        masterOpcodes.clear();
        currentGroup = {};
        // While no group exists, a second global header adds to the root's properties, and a
        // repeated opcode takes the later value.
        if (root.getNumChildren() > 0)
            startLaterGlobalLevel();
    }
    else if (header == "<master>")
    {
        mode = Mode::master;
        masterOpcodes.clear();
        // A region that follows directly must not join the group before this header; it gets a new
        // one that carries the master's opcodes.
        currentGroup = {};
    }
    else if (header == "<group>")
    {
        mode = Mode::group;
        startGroup();
    }
    else if (header == "<region>")
    {
        mode = Mode::region;
        // Regions may come without a group header. The first one opens a group with the current
        // global and master opcodes, and the next regions join it.
        if (! currentGroup.isValid())
            startGroup();
        currentRegion = juce::ValueTree ("region");
        currentGroup.appendChild (currentRegion, nullptr);
    }
    else
    {
        // Opcodes below an unknown header are ignored until a known one follows.
        mode = Mode::nowhere;
        leftOut.add ("header", header);
        reportError ("The header '" + header + "' is unsupported by VIV2ED!");
    }
}

void ZTSfzParser::handleOpcode (const juce::String& name, const juce::String& value)
{
    if (mode == Mode::nowhere || name.isEmpty())
        return;

    if (mode == Mode::control)
    {
        // Applies to samples read after it, since the prefix is added when a sample opcode is
        // handled. Samples stored earlier keep the path they got.
        if (name == "default_path")
            defaultPath = value;
        else
            leftOut.add ("opcode", name);
        return;
    }

    // Counted where it is written: a master's or a later global's opcodes are copied into
    // every group that follows, but the user wrote them once.
    const auto level = mode == Mode::global ? 0 : mode == Mode::region ? 2 : 1;
    // An opcode without a mapping is only noted here; it is still stored in the tree below.
    if (! ZTImportConverter::mapsSfzOpcode (name, value, level))
        leftOut.add ("opcode", name);

    auto text = value;
    if (name == "sample" && defaultPath.isNotEmpty() && ! text.startsWithChar ('*'))
        text = defaultPath + text;

    const juce::Identifier property (name);
    switch (mode)
    {
        case Mode::global:
            if (! globalsCarriedByGroups)
                root.setProperty (property, text, nullptr);
            else if (name != "group_label") // a label names the group it stands in only
                globalOpcodes.set (property, text);
            break;
        case Mode::master:
            // Held outside the tree until startGroup() copies it, so it reaches only groups that
            // start after it.
            masterOpcodes.set (property, text);
            break;
        case Mode::group:
            // Setting a property replaces its value, so the group's own opcode wins over the
            // copied global or master one, and the last of several equal names wins.
            currentGroup.setProperty (property, text, nullptr);
            break;
        case Mode::region:
            currentRegion.setProperty (property, text, nullptr);
            break;
        case Mode::nowhere:
        case Mode::control:
            break;
    }
}
