#include "ZTNativeChooser.h"

#include <memory>

namespace
{
ZTNativeChooser::Handler& replacementHandler ()
{
    static ZTNativeChooser::Handler handler;
    return handler;
}

void showSystemChooser (const ZTNativeChooser::Request& request, ZTNativeChooser::Answer onAnswer)
{
    auto chooser = std::make_shared<juce::FileChooser> (request.title, request.startingPoint,
                                                        request.patterns, true, false, request.parent);
    const auto flags = juce::FileBrowserComponent::openMode |
                       (request.chooseFolder ? juce::FileBrowserComponent::canSelectDirectories
                                             : juce::FileBrowserComponent::canSelectFiles);
    // The chooser keeps itself alive through its own callback until it has answered.
    chooser->launchAsync (flags,
                          [chooser, onAnswer = std::move (onAnswer)] (const juce::FileChooser& fc) mutable
                          {
                              const auto chosen = fc.getResult ();
                              if (onAnswer)
                                  onAnswer (chosen);
                              juce::MessageManager::callAsync ([chooser] {});
                              chooser.reset ();
                          });
}
} // namespace

void ZTNativeChooser::show (const Request& request, Answer onAnswer)
{
    if (auto& handler = replacementHandler ())
        handler (request, std::move (onAnswer));
    else
        showSystemChooser (request, std::move (onAnswer));
}

void ZTNativeChooser::setHandler (Handler handler)
{
    replacementHandler () = std::move (handler);
}
