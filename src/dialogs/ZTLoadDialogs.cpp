/*
 * Turns each request of the file manager into one dialog and hands it to the modal manager as a
 * shared pointer. No state is kept between calls beyond the two references, so both objects must
 * outlive this one. The first two dialogs take their size and keepOthers from the caller, while
 * the choosers use the fixed list size and pass false.
 */
#include "ZTLoadDialogs.h"

#include "dialogs/ZTChooserModals.h"
#include "dialogs/ZTModalManager.h"
#include "dialogs/ZTVerificationModals.h"
#include "processor/ZTAudioProcessor.h"

ZTLoadDialogs::ZTLoadDialogs (ZTAudioProcessor& p, ZTModalManager& m) : processor (p), manager (m) {}

void ZTLoadDialogs::showMinVersionModal (int width, int height, bool keepOthers)
{
    // The dialog is built before it is known whether it is needed, because setRequiredVersion()
    // decides that. When it returns false the dialog is dropped unseen, and the verification has
    // to be resumed here, since no dialog is left to do it.
    auto dialog = std::make_shared<ZTMinVersionModal> (processor);
    if (dialog->setRequiredVersion (processor.getPresetTree ()["minVersion"].toString ()))
        manager.showModal (dialog, width, height, keepOthers);
    else
        processor.getFileManager ().verifyPreset (false); // nothing to ask: the verification goes on
}

void ZTLoadDialogs::showMissingLibraryModal (int width, int height, bool keepOthers)
{
    manager.showModal (std::make_shared<ZTFindMissingSampleLibraryModal> (
                           processor, processor.getFileManager ().getCurrentUrl ()),
                       width, height, keepOthers);
}

void ZTLoadDialogs::chooseLibraryPreset (juce::Array<juce::URL> presets, juce::URL library)
{
    manager.showModal (std::make_shared<ZTChooseLibraryPresetModal> (processor, presets, library),
                       ZTListChooserModal::width, ZTListChooserModal::height, false);
}

void ZTLoadDialogs::chooseProductLibrary (juce::Array<ZTDatabase::SampleLibraryRow> libraries)
{
    manager.showModal (std::make_shared<ZTChooseProductLibraryModal> (processor, libraries),
                       ZTListChooserModal::width, ZTListChooserModal::height, false);
}
