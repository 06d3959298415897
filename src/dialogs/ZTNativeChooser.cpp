/*
 * Runs one request at a time and passes its answer through deliver, whether it comes from the
 * system's chooser or from the replacement handler. Each show closes what is open and takes a new
 * number. The callback carries that number and a weak reference, so an answer that is late,
 * repeated or meant for a deleted object is dropped.
 */
#include "ZTNativeChooser.h"

namespace
{
ZTNativeChooser::Handler& replacementHandler ()
{
    static ZTNativeChooser::Handler handler;
    return handler;
}

int flagsFor (ZTNativeChooser::Kind kind)
{
    using Browser = juce::FileBrowserComponent;
    switch (kind)
    {
    case ZTNativeChooser::Kind::openFile:
        return Browser::openMode | Browser::canSelectFiles;
    case ZTNativeChooser::Kind::openFolder:
        return Browser::openMode | Browser::canSelectDirectories;
    case ZTNativeChooser::Kind::saveFile:
        return Browser::saveMode | Browser::canSelectFiles | Browser::warnAboutOverwriting;
    }
    return Browser::openMode | Browser::canSelectFiles;
}
} // namespace

ZTNativeChooser::ZTNativeChooser () = default;

ZTNativeChooser::~ZTNativeChooser ()
{
    close ();
}

void ZTNativeChooser::show (const Request& request, Answer onAnswer)
{
    close ();
    pendingAnswer = std::move (onAnswer);
    open = true;
    // Answer, flag and number are all set before anything is asked, because a handler may answer
    // at once and deliver checks them.
    const auto requestNumber = ++latestRequest;

    if (auto& handler = replacementHandler ())
    {
        juce::WeakReference<ZTNativeChooser> weakThis (this);
        handler (request,
                 [weakThis, requestNumber] (const juce::File& chosen)
                 {
                     if (auto* self = weakThis.get ())
                         self->deliver (requestNumber, chosen);
                 });
        return;
    }
    showSystemChooser (request);
}

void ZTNativeChooser::showSystemChooser (const Request& request)
{
    const auto patterns = request.patterns.isEmpty () ? juce::String ("*") : request.patterns;
    // The two flags ask for the system's own dialog and for file packages to be treated as single
    // files.
    chooser = std::make_unique<juce::FileChooser> (request.title, request.startingPoint, patterns, true, false,
                                                   request.parent);
    juce::WeakReference<ZTNativeChooser> weakThis (this);
    const auto requestNumber = latestRequest;
    chooser->launchAsync (flagsFor (request.kind),
                          [weakThis, requestNumber] (const juce::FileChooser& finished)
                          {
                              if (auto* self = weakThis.get ())
                                  self->deliver (requestNumber, finished.getResult ());
                          });
}

void ZTNativeChooser::deliver (int requestNumber, const juce::File& chosen)
{
    // If request 4 was replaced by request 5, an answer carrying 4 stops here and leaves 5 open.
    if (! open || requestNumber != latestRequest)
        return;

    open = false;
    // The framework's chooser hands over its answer as its last act, having let go of the
    // desktop's chooser already, so it may go now.
    chooser.reset ();

    // Moved out first: the answer may delete whoever owns this chooser.
    auto answer = std::move (pendingAnswer);
    // A moved-from std::function has an unspecified state, so it is emptied explicitly. No member
    // is touched after the answer runs, which also lets the answer call show again.
    pendingAnswer = nullptr;
    if (answer)
        answer (chosen);
}

void ZTNativeChooser::close ()
{
    // Deleting the framework's chooser ends the desktop's chooser process without an answer.
    chooser.reset ();
    pendingAnswer = nullptr;
    // The number stays as it is; until the next show raises it, this flag alone makes deliver
    // refuse a late answer.
    open = false;
}

void ZTNativeChooser::setHandler (Handler handler)
{
    replacementHandler () = std::move (handler);
}
