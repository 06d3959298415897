#pragma once

#include "ZTUiTestSupport.h"

#include "model/ZTPresetFolders.h"
#include "ui/ZTLookAndFeel.h"
#include "ui/ZTUIElementFactory.h"

#include <gtest/gtest.h>

#include <thread>

/** Helpers of the preset control tests: a preset's folders in a temporary folder, images made in
    the test, elements from XML texts, and the program's look and feel for every drawn control. */
namespace ZTControlTest
{
/** The folders a preset's images are found in: the preset folder, then the sample folder. */
struct TemporaryPresetFolders : public ZTPresetFolders
{
    TemporaryPresetFolders()
    {
        presetFolder.createDirectory();
        sampleFolder.createDirectory();
    }
    ~TemporaryPresetFolders() override { root.deleteRecursively(); }

    juce::File getPresetFolder() const override { return presetFolder; }
    juce::File getSampleFolder() const override { return sampleFolder; }
    void setSampleFolder (const juce::File&) override {}
    juce::File getLibraryFile() const override { return {}; }

    juce::File root = juce::File::createTempFile ("controls");
    juce::File presetFolder = root.getChildFile ("preset");
    juce::File sampleFolder = root.getChildFile ("samples");
};

/** A PNG of one colour at `file`. */
inline juce::File writePng (const juce::File& file, int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, false);
    image.clear (image.getBounds(), colour);
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
    return file;
}

/** A PNG whose frames, stacked or side by side, each have their own colour (red = frame number
    times 20, green 255 - that, blue 40). */
inline juce::Colour frameColour (int frame)
{
    return juce::Colour ((juce::uint8) ((frame * 20) % 256), (juce::uint8) (255 - (frame * 20) % 256), (juce::uint8) 40);
}

inline juce::File writeStripPng (const juce::File& file, int frames, int frameWidth, int frameHeight, bool horizontal)
{
    juce::Image image (juce::Image::ARGB, horizontal ? frames * frameWidth : frameWidth,
                       horizontal ? frameHeight : frames * frameHeight, false);
    {
        juce::Graphics g (image);
        for (int f = 0; f < frames; ++f)
        {
            g.setColour (frameColour (f));
            if (horizontal)
                g.fillRect (f * frameWidth, 0, frameWidth, frameHeight);
            else
                g.fillRect (0, f * frameHeight, frameWidth, frameHeight);
        }
    }
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
    return file;
}

/** A file that starts as a PNG and declares `width` x `height` pixels, with no picture after the
    header: a decoder must never be asked to make room for it. */
inline juce::File writePngHeaderOnly (const juce::File& file, juce::uint32 width, juce::uint32 height)
{
    juce::MemoryOutputStream bytes;
    const juce::uint8 signature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 'I', 'H', 'D', 'R' };
    bytes.write (signature, sizeof (signature));
    const juce::uint8 size[] = { (juce::uint8) (width >> 24),  (juce::uint8) (width >> 16),  (juce::uint8) (width >> 8),
                                 (juce::uint8) width,          (juce::uint8) (height >> 24), (juce::uint8) (height >> 16),
                                 (juce::uint8) (height >> 8),  (juce::uint8) height,         8, 6, 0, 0, 0, 0, 0, 0, 0 };
    bytes.write (size, sizeof (size));
    file.getParentDirectory().createDirectory();
    file.replaceWithData (bytes.getData(), bytes.getDataSize());
    return file;
}

inline juce::ValueTree element (const juce::String& xml)
{
    auto tree = juce::ValueTree::fromXml (xml);
    EXPECT_TRUE (tree.isValid()) << xml;
    return tree;
}

inline juce::Colour pixel (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y);
}

/** Sets a property from a thread of its own, as a MIDI binding applied away from the message
    thread does, and waits for it to finish. */
inline void setFromWorkerThread (juce::ValueTree tree, const juce::Identifier& name, const juce::var& value)
{
    std::thread worker ([tree, name, value]() mutable { tree.setProperty (name, value, nullptr); });
    worker.join();
}

/** The program's look and feel as the default for the test's lifetime. */
struct ProgramLookAndFeel
{
    ProgramLookAndFeel() { juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); }
    ~ProgramLookAndFeel() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
    ZTLookAndFeel lookAndFeel;
};
/** Controls built as the view builds them, at the bounds their elements give, with the program's
    look and feel, an undo manager and a preset's folders. */
struct Fixture : public ::testing::Test
{
    ProgramLookAndFeel lookAndFeel;
    TemporaryPresetFolders folders;
    juce::UndoManager undo;
    bool showBoxes = false;

    ZTUIElement::Ptr createControl (const juce::ValueTree& tree)
    {
        auto control = ZTUIElementFactory::createControl (tree, { &undo, &folders, &showBoxes });
        // Kept to a size a picture of it can be taken at.
        if (control != nullptr)
            control->setBounds (ZTUIElementFactory::boundsFor (tree).getIntersection ({ -4000, -4000, 8000, 8000 }));
        return control;
    }

    template <typename Control>
    juce::ReferenceCountedObjectPtr<Control> create (const juce::ValueTree& tree)
    {
        return dynamic_cast<Control*> (createControl (tree).get());
    }
};
} // namespace ZTControlTest
