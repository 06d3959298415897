/*
 * Keeps the shown dialogs as a stack of shared references, each with the size it was asked for,
 * and keeps child components and the overlay's own visibility in step with it. Dialogs enter
 * through showModal and leave through takeDown, which erases the entry before it calls the
 * dialog's hook. Since a hook may show or close other dialogs, the removing loops check the stack
 * afresh after every hook instead of holding iterators.
 */
#include "ZTModalManager.h"

#include "ZTSimpleMessageModal.h"
#include "ZTYesNoModal.h"

#include <algorithm>

ZTModalManager::ZTModalManager()
{
    setVisible (false);
    setAlwaysOnTop (true);
    setWantsKeyboardFocus (false);
}

ZTModalManager::~ZTModalManager()
{
    // Run here so that modalClosing is called while the stack still exists; destroying the members
    // alone would drop the dialogs without telling them.
    closeForGood();
    currentYesNoModal.reset();
}

void ZTModalManager::closeForGood()
{
    // A closing hook may try to show its next step; nothing is shown on an overlay that is going.
    closedForGood = true;
    closeAll();
}

ZTModal* ZTModalManager::getModal (int index) const
{
    return juce::isPositiveAndBelow (index, (int) stack.size()) ? stack[(size_t) index].modal.get() : nullptr;
}

void ZTModalManager::showModal (std::shared_ptr<ZTModal> modal, int width, int height, bool keepOthers)
{
    if (modal == nullptr || closedForGood)
        return;

    modal->manager = this;
    // Shown again, a dialog closed before is open once more: it may close itself again.
    modal->closed = false;
    // This may take down the very dialog being shown; the `modal` parameter keeps it alive, and
    // closeAll leaves `closed` alone, so the reset above holds.
    if (! keepOthers)
        closeAll();

    stack.push_back ({ modal, width, height });
    modal->setVisible (true);
    addChildComponent (*modal);
    modal->toFront (false);

    // Bounds and visibility are settled before modalShown, so the hook finds the dialog laid out.
    layOutModals();
    setVisible (true);
    toFront (false);
    modal->modalShown();
}

void ZTModalManager::takeDown (size_t index, bool markClosed)
{
    const auto modal = stack[index].modal; // keeps it alive through its hook
    // Erased before the hook runs, so a hook that closes its own dialog again no longer finds this
    // entry and cannot recurse without end.
    stack.erase (stack.begin() + (std::ptrdiff_t) index);

    modal->setVisible (false);
    // Another place of the stack may hold the same dialog; it stays a child until the last goes.
    const auto stillStacked = std::any_of (stack.begin(), stack.end(),
                                           [&modal] (const ModalEntry& e) { return e.modal == modal; });
    if (! stillStacked)
        removeChildComponent (modal.get());
    else
        modal->setVisible (true);

    modal->modalClosing();
    if (markClosed)
        modal->closed = true;
}

void ZTModalManager::closeModal (ZTModal* modal)
{
    for (size_t i = stack.size(); i-- > 0;)
    {
        if (i < stack.size() && stack[i].modal.get() == modal)
        {
            takeDown (i, true);
            // If the match was at 4 and the hook left two entries, `i` becomes 2 and the next one
            // tested is 1.
            i = std::min (i, stack.size()); // a hook may have changed the stack
        }
    }
    hideWhenEmpty();
}

void ZTModalManager::closeAll()
{
    // A hook may show another dialog; that one stays. Only what was stacked at the start goes.
    std::vector<ZTModal*> toTakeDown;
    // These pointers are only compared, never dereferenced, so a dialog that a hook has already
    // removed and freed is just not found.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
        toTakeDown.push_back (it->modal.get());

    for (auto* modal : toTakeDown)
    {
        const auto found = std::find_if (stack.rbegin(), stack.rend(),
                                         [modal] (const ModalEntry& e) { return e.modal.get() == modal; });
        // base() points one past the match: for the top of three entries it is end(), and 3 - 1
        // gives index 2.
        if (found != stack.rend())
            takeDown ((size_t) std::distance (stack.begin(), found.base()) - 1, false);
    }

    if (stack.empty())
        setVisible (false);
}

void ZTModalManager::hideWhenEmpty()
{
    if (stack.empty())
        setVisible (false);
}

void ZTModalManager::showYesNoModal (const juce::String& message, const juce::String& yesText,
                                     const juce::String& noText, std::function<void (bool)> onResult, int width,
                                     int height, bool keepOthers)
{
    // An earlier question that is still stacked stays alive through its own entry when this
    // reference is replaced.
    currentYesNoModal = std::make_shared<ZTYesNoModal> (message, yesText, noText, std::move (onResult));
    currentYesNoModal->setDismissable (false);
    showModal (currentYesNoModal, width, height, keepOthers);
}

void ZTModalManager::showSimpleMessageModal (const juce::String& message, int width, int height)
{
    auto modal = std::make_shared<ZTSimpleMessageModal> (message, "OK", nullptr);
    // A dialog whose callback held a shared reference to it would own itself and never be freed.
    std::weak_ptr<ZTSimpleMessageModal> weak (modal);
    modal->setOnButton ([weak]
                        {
                            if (auto shown = weak.lock())
                                if (! shown->isClosed() && shown->getManager() != nullptr)
                                    shown->getManager()->closeModal (shown.get());
                        });
    showModal (modal, width, height, true);
}

void ZTModalManager::showMessage (const juce::String& message)
{
    showSimpleMessageModal (message, 320, 150);
}

void ZTModalManager::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (dimColour));
}

void ZTModalManager::resized()
{
    layOutModals();
}

void ZTModalManager::layOutModals()
{
    // Entries are placed bottom to top, so a dialog stacked twice ends with the size of its upper
    // place.
    const auto centre = getLocalBounds().getCentre();
    for (const auto& entry : stack)
        entry.modal->setBounds (juce::Rectangle<int> (entry.width, entry.height).withCentre (centre));
}

void ZTModalManager::mouseDown (const juce::MouseEvent& e)
{
    if (e.eventComponent != this)
        return;

    // One refusal protects the whole stack: a yes/no question above two dismissable dialogs keeps
    // all three open.
    const auto allDismissable = std::all_of (stack.rbegin(), stack.rend(),
                                             [] (const ModalEntry& entry) { return entry.modal->isDismissable(); });
    if (allDismissable)
        closeAll();
}
