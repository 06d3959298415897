#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/**
    The system's own file and folder choosers, behind one seam: the dialogs ask here, and a test
    (or a run without a display) answers in their place with a file or with nothing.

    The system's chooser runs asynchronously; the answer arrives on the message thread, once,
    with an empty File when the user cancelled. Message thread only.
*/
class ZTNativeChooser
{
public:
    struct Request
    {
        juce::String title;
        juce::File startingPoint;  // a folder to start in; empty: the system's choice
        juce::String patterns;     // "*.a;*.b"; empty: everything
        bool chooseFolder = false; // a folder instead of one existing file
        juce::Component* parent = nullptr;
    };

    using Answer = std::function<void (const juce::File& chosen)>;
    using Handler = std::function<void (const Request&, Answer)>;

    /** Shows the chooser (or asks the handler put in its place). */
    static void show (const Request& request, Answer onAnswer);

    /** Puts a handler in place of the system's chooser; an empty one brings the chooser back. */
    static void setHandler (Handler handler);
};
