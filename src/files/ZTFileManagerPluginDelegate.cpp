/*
 * Carries the file manager's requests to whichever plugin editor is open, asking the processor for
 * its active editor at the time of the call. Notifications cast that editor to EditorHooks,
 * dialogs look for a ModalHost on it or among its direct children, and the size and snapshot calls
 * use it directly. A lookup that finds nothing ends the call quietly, with an empty result where
 * one is returned; askYesNo is the exception, since it still has to answer. The processor
 * reference is the only state, so the processor must outlive this object.
 */
#include "ZTFileManagerPluginDelegate.h"

ZTFileManagerPluginDelegate::ZTFileManagerPluginDelegate (juce::AudioProcessor& p) : processor (p) {}

juce::AudioProcessorEditor* ZTFileManagerPluginDelegate::findEditor() const
{
    // The framework guards its editor pointer with a lock of its own that it does not share;
    // the pointer is created, cleared and read on the message thread only, so the read is safe
    // here, and the pointer clears itself when the editor is deleted.
    JUCE_ASSERT_MESSAGE_THREAD
    return processor.getActiveEditor();
}

ZTFileManagerPluginDelegate::EditorHooks* ZTFileManagerPluginDelegate::findEditorHooks() const
{
    // A dynamic_cast of null gives null, so callers see no difference between a closed editor and
    // one without the hooks.
    return dynamic_cast<EditorHooks*> (findEditor());
}

ZTFileManagerPluginDelegate::ModalHost* ZTFileManagerPluginDelegate::findModalHost() const
{
    auto* editor = findEditor();
    if (editor == nullptr)
        return nullptr;
    // The editor itself is preferred to its children. The loop below then counts down from the
    // last child, which JUCE draws in front, and does not descend into grandchildren.
    if (auto* host = dynamic_cast<ModalHost*> (editor))
        return host;

    // The overlay is the editor's topmost child.
    for (int i = editor->getNumChildComponents(); --i >= 0;)
        if (auto* host = dynamic_cast<ModalHost*> (editor->getChildComponent (i)))
            return host;
    return nullptr;
}

void ZTFileManagerPluginDelegate::showMessage (juce::String message, int width, int height)
{
    if (auto* host = findModalHost())
        host->showSimpleMessageModal (message, width, height);
}

void ZTFileManagerPluginDelegate::askYesNo (juce::String question, juce::String yesText, juce::String noText,
                                            AnswerCallback onAnswer, int width, int height, bool keepOthers)
{
    if (auto* host = findModalHost())
    {
        host->showYesNoModal (question, yesText, noText, std::move (onAnswer), width, height, keepOthers);
        // The callback now belongs to the host; falling through would test a moved-from function.
        return;
    }
    if (onAnswer)
        onAnswer (false);
}

void ZTFileManagerPluginDelegate::showMinVersionModal (std::shared_ptr<ZTModal> modal, int width, int height,
                                                       bool keepOthers)
{
    if (auto* host = findModalHost(); host != nullptr && modal != nullptr)
        host->showModal (std::move (modal), width, height, keepOthers);
}

void ZTFileManagerPluginDelegate::showMissingLibraryModal (std::shared_ptr<ZTModal> modal, int width, int height,
                                                           bool keepOthers)
{
    if (auto* host = findModalHost(); host != nullptr && modal != nullptr)
        host->showModal (std::move (modal), width, height, keepOthers);
}

// The choosers are not part of the editor yet: these behave as with no editor open.
void ZTFileManagerPluginDelegate::chooseLibraryPreset (juce::Array<juce::URL>, juce::URL) {}
void ZTFileManagerPluginDelegate::chooseProductLibrary (juce::Array<ZTDatabase::SampleLibraryRow>) {}

void ZTFileManagerPluginDelegate::showSampleLoadingModal (bool reset)
{
    if (auto* hooks = findEditorHooks())
        hooks->showSampleLoadingModal (reset);
}

void ZTFileManagerPluginDelegate::presetChanged()
{
    if (auto* hooks = findEditorHooks())
        hooks->refreshForCurrentPreset();
}

// Nothing is kept for later: an editor opened after this call can receive loadingFinished without
// having seen the start.
void ZTFileManagerPluginDelegate::loadingStarted (juce::String name)
{
    if (auto* hooks = findEditorHooks())
        hooks->sampleLibraryLoadingBegins (name);
}

void ZTFileManagerPluginDelegate::loadingFinished()
{
    if (auto* hooks = findEditorHooks())
        hooks->sampleLibraryLoadingEnds();
}

juce::Rectangle<int> ZTFileManagerPluginDelegate::getEditorBounds()
{
    if (auto* editor = findEditor())
        return editor->getBounds();
    return {};
}

juce::Image ZTFileManagerPluginDelegate::createEditorSnapshot (juce::Rectangle<int> area)
{
    auto* editor = findEditor();
    if (editor == nullptr)
        return {};

    // The area is in the editor's own coordinates, unlike getEditorBounds, which is relative to
    // its parent. In an 800 by 600 editor, an area at (700, 500) sized 200 by 200 is cut to 100 by
    // 100.
    const auto clipped = area.getIntersection (editor->getLocalBounds());
    if (clipped.isEmpty())
        return {};
    return editor->createComponentSnapshot (clipped, true, 1.0f);
}

void ZTFileManagerPluginDelegate::setEditorSize (int width, int height)
{
    if (auto* editor = findEditor())
        editor->setSize (width, height);
}
