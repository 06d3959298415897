#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/**
    The system's own file and folder chooser, behind one seam: every dialog and menu asks through
    one of these, and a test (or a run without a display) may answer in its place.

    The chooser never blocks: the window keeps running while it is open, and the answer arrives
    later on the message thread, at most once, with an empty File when the user cancelled. It
    reaches its caller only while this object lives and the request is the latest it made. A
    component owns its chooser as a member, so a dialog closed while the desktop's chooser is
    open closes that chooser too and never hears from it. Message thread only.
*/
class ZTNativeChooser
{
public:
    enum class Kind
    {
        openFile,
        openFolder,
        saveFile // asks before an existing file is replaced
    };

    struct Request
    {
        juce::String title;
        juce::File startingPoint; // a folder to start in, or the file a save proposes; empty: the system's choice
        juce::String patterns;    // "*.a;*.b"; empty: everything
        Kind kind = Kind::openFile;
        juce::Component* parent = nullptr; // what the framework's own chooser centres on, when it shows that one
    };

    using Answer = std::function<void (const juce::File& chosen)>;
    using Handler = std::function<void (const Request&, Answer)>;

    ZTNativeChooser ();
    /** Closes a chooser still open; its answer never comes. */
    ~ZTNativeChooser ();

    /** Shows the chooser (or asks the handler put in its place). A chooser this one still has
        open is closed first, unanswered. */
    void show (const Request& request, Answer onAnswer);
    /** Closes a chooser still open without an answer. */
    void close ();
    bool isOpen () const noexcept { return open; }

    /** Puts a handler in place of the system's chooser for the whole process; an empty one
        brings the system's chooser back. The handler may answer at once or keep the answer for
        later; a late answer is dropped as the system's would be. */
    static void setHandler (Handler handler);

private:
    void showSystemChooser (const Request& request);
    void deliver (int requestNumber, const juce::File& chosen);

    std::unique_ptr<juce::FileChooser> chooser;
    Answer pendingAnswer;
    int latestRequest = 0;
    bool open = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZTNativeChooser)
    JUCE_DECLARE_NON_COPYABLE (ZTNativeChooser)
};
