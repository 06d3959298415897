/*
 * Walks the block once in buffer order, telling the modulators and then the instrument about each
 * note, and copies the events that survive into `kept`. The block's buffer is emptied and refilled
 * only after the walk, since it must not change while it is being iterated.
 */
#include "processor/ZTNotePrePass.h"

#include "foundation/ZTMidiAppender.h"
#include "model/ZTInstrument.h"
#include "modulation/ZTModulatorBank.h"

ZTNotePrePass::ZTNotePrePass()
{
    prepare();
}

void ZTNotePrePass::prepare (size_t capacityBytes)
{
    kept.ensureSize (capacityBytes);
}

void ZTNotePrePass::tellModulators (ZTModulatorBank* bank, bool noteOn) noexcept
{
    if (bank == nullptr)
        return;

    for (const auto& modulator : bank->getModulators())
    {
        if (noteOn)
            modulator->noteOn();
        else
            modulator->noteOff();
    }
}

void ZTNotePrePass::process (juce::MidiBuffer& midi, ZTInstrument& instrument, ZTModulatorBank* globalModulators) noexcept
{
    // Empties the buffer but keeps the storage that prepare() reserved.
    kept.clear();
    ZTMidiAppender keep (kept);

    for (const auto metadata : midi)
    {
        const auto* bytes = metadata.data;
        // Masking drops the channel, so notes count on all channels. Events under three bytes get
        // status 0 and pass through, which keeps the reads of bytes[1] and bytes[2] within the
        // event.
        const auto status = metadata.numBytes >= 3 ? (bytes[0] & 0xf0) : 0;

        if (status != 0x90 && status != 0x80)
        {
            keep.add (bytes, metadata.numBytes, metadata.samplePosition);
            continue;
        }

        const int note = bytes[1] & 0x7f;
        const int velocity = bytes[2] & 0x7f;
        const bool isNoteOn = status == 0x90 && velocity > 0;

        tellModulators (globalModulators, isNoteOn);

        if (isNoteOn)
            instrument.handleNoteOn (note, (float) velocity / 127.0f, metadata.samplePosition);
        else
            instrument.handleNoteOff (note, (float) velocity / 127.0f, metadata.samplePosition);

        if (! instrument.isNoteSwallowed (note))
            keep.add (bytes, metadata.numBytes, metadata.samplePosition);
    }

    // What is kept is never more than the block held, so the block's own buffer has room.
    midi.clear();
    ZTMidiAppender (midi).addEvents (kept, 0, -1, 0);
}
