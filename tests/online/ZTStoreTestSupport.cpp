/*
 * Runs a Python store server as a child process for a test, steers it with JSON posted to its
 * control routes, and builds the archives and catalog entries it serves. The fixture writes the
 * server's addresses into the host's settings and then creates the online manager, which reports
 * to the recorder. Waiting pumps the message loop until the recorder holds the wanted event.
 */
#include "ZTStoreTestSupport.h"

#include "foundation/ZTFolders.h"

#include <unistd.h>

ZTStoreServer::ZTStoreServer()
{
    const juce::StringArray command { "python3", ZENTARO_STORE_SERVER_SCRIPT, "--parent",
                                      juce::String ((int) getpid()) };
    // The port is read from the server's standard output, so that pipe is needed. When the start
    // fails, port stays 0 and the addresses point at port 0.
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return;

    juce::String line;
    char c = 0;
    // One byte at a time, because a larger read could wait for output the server does not send.
    // The loop blocks until the line is complete, so "PORT 40123" gives port 40123 before the
    // constructor returns; it also ends when the output does.
    while (process.readProcessOutput (&c, 1) == 1 && c != '\n')
        line << c;
    if (line.startsWith ("PORT "))
        port = line.fromFirstOccurrenceOf (" ", false, false).getIntValue();
}

ZTStoreServer::~ZTStoreServer()
{
    process.kill();
}

juce::String ZTStoreServer::control (const juce::String& command, const juce::var& value) const
{
    const auto url = juce::URL (getRoot() + "/_control/" + command).withPOSTData (juce::JSON::toString (value, true));
    const auto stream = url.createInputStream (
        juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inPostData).withConnectionTimeoutMs (10000));
    return stream != nullptr ? stream->readEntireStreamAsString() : juce::String();
}

void ZTStoreServer::addFile (const juce::String& name, const juce::MemoryBlock& data) const
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("name", name);
    object->setProperty ("data", juce::Base64::toBase64 (data.getData(), data.getSize()));
    control ("file", juce::var (object));
}

void ZTStoreServer::override (const juce::String& route, int status, const juce::String& body, int times,
                              juce::var extra) const
{
    // A DynamicObject is shared, not copied, so the fields go into the caller's own object when
    // extra carries one, replacing route, status and body there. The holder keeps a newly made
    // object alive until the command is sent.
    auto* object = extra.getDynamicObject() != nullptr ? extra.getDynamicObject() : new juce::DynamicObject();
    const juce::var holder (object);
    object->setProperty ("route", route);
    object->setProperty ("status", status);
    object->setProperty ("body", body);
    if (times > 0)
        object->setProperty ("times", times);
    control ("override", holder);
}

juce::Array<juce::var> ZTStoreServer::getRequests() const
{
    const auto parsed = juce::JSON::parse (control ("requests"));
    return parsed.getArray() != nullptr ? *parsed.getArray() : juce::Array<juce::var>();
}

juce::Array<juce::var> ZTStoreServer::getRequestsTo (const juce::String& path) const
{
    juce::Array<juce::var> matching;
    for (const auto& request : getRequests())
        if (request["path"].toString() == path)
            matching.add (request);
    return matching;
}

//==============================================================================
ZTOnlineTestHost::ZTOnlineTestHost()
    : libraryFolder (getAppDataFolder().getChildFile ("Sample Libraries"))
{
    libraryFolder.createDirectory();
}

//==============================================================================
juce::MemoryBlock makeZip (const std::map<juce::String, juce::MemoryBlock>& entries, int compression)
{
    juce::ZipFile::Builder builder;
    for (const auto& [path, content] : entries)
        builder.addEntry (new juce::MemoryInputStream (content, true), compression, path, juce::Time::getCurrentTime());

    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

juce::MemoryBlock textBlock (const juce::String& text)
{
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::var catalogEntry (const juce::String& id, const juce::String& title, const juce::String& version, juce::var extra)
{
    auto* object = extra.getDynamicObject() != nullptr ? extra.getDynamicObject() : new juce::DynamicObject();
    const juce::var holder (object);
    object->setProperty ("id", id);
    object->setProperty ("title", title);
    object->setProperty ("version", version);
    // Of the fields set here, only price gives way to a value in extra; the others overwrite it.
    if (! object->hasProperty ("price"))
        object->setProperty ("price", "$4.99");
    object->setProperty ("price_raw", 4.99);
    object->setProperty ("publisher_name", "Quenfold");
    object->setProperty ("publisher_id", "7");
    object->setProperty ("release_date", 1700000000);
    return holder;
}

//==============================================================================
ZTStoreTest::ZTStoreTest()
{
    host = std::make_unique<ZTOnlineTestHost>();
    host->user().setValue (ZTOnlineSettings::storeAddressKey, server.getStoreAddress());
    host->user().setValue (ZTOnlineSettings::websiteAddressKey, server.getRoot());
    host->user().setValue (ZTOnlineSettings::versionListAddressKey, server.getRoot() + "/zentaro-versions.json");
    host->user().setValue (ZTOnlineSettings::requestTimeoutKey, ZTOnlineSettings::shortestRequestTimeoutMs);
    host->user().saveIfNeeded();
    restart();
}

ZTStoreTest::~ZTStoreTest()
{
    // The recorder is the last member and is destroyed first, so the manager must let go of it
    // here.
    if (manager != nullptr)
        manager->removeListener (&recorder);
    manager.reset();
    // Posted answers of the manager that went are delivered into nothing.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

void ZTStoreTest::restart()
{
    recorder.progress.clear();
    if (manager != nullptr)
    {
        manager->removeListener (&recorder);
        manager->shutDown();
        manager.reset();
    }
    // Cleared after the old manager has shut down, so that nothing it told on its way out is taken
    // for news from the new one.
    recorder.events.clear();
    manager = std::make_unique<ZTOnlineManager> (*host);
    manager->initialise (*host);
    manager->addListener (&recorder);
}

bool ZTStoreTest::waitFor (const juce::String& prefix, int timeoutMs)
{
    // An event recorded earlier also counts, so a wait for a second one of the same kind needs the
    // events cleared first.
    return ZTRunMessageLoopUntil ([&] { return recorder.has (prefix); }, timeoutMs);
}

bool ZTStoreTest::loginAs (const juce::String& email, const juce::String& password)
{
    manager->login (email, password);
    // Waiting for either outcome lets a refused login end at once instead of running into the
    // timeout.
    return ZTRunMessageLoopUntil ([&] { return recorder.has ("loggedIn") || recorder.has ("loginFailed"); })
        && recorder.has ("loggedIn");
}
