#include "ZTSingleInstance.h"

#include "processor/ZTLog.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
    constexpr int connectionTimeoutMs = 1000;
    constexpr char deliveredMark = 'k';

    bool fillAddress (const juce::File& file, sockaddr_un& address)
    {
        const auto path = file.getFullPathName().toStdString();
        std::memset (&address, 0, sizeof (address));
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof (address.sun_path))
            return false;
        std::memcpy (address.sun_path, path.c_str(), path.size() + 1);
        return true;
    }

    void setTimeouts (int descriptor, int milliseconds)
    {
        timeval tv { milliseconds / 1000, (milliseconds % 1000) * 1000 };
        ::setsockopt (descriptor, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof (tv));
        ::setsockopt (descriptor, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof (tv));
    }

    bool readExactly (int descriptor, void* destination, size_t size)
    {
        auto* bytes = static_cast<char*> (destination);
        while (size > 0)
        {
            const auto got = ::recv (descriptor, bytes, size, 0);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            bytes += got;
            size -= (size_t) got;
        }
        return true;
    }

    bool writeExactly (int descriptor, const void* source, size_t size)
    {
        const auto* bytes = static_cast<const char*> (source);
        while (size > 0)
        {
            const auto sent = ::send (descriptor, bytes, size, MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent <= 0)
                return false;
            bytes += sent;
            size -= (size_t) sent;
        }
        return true;
    }

    struct ScopedDescriptor
    {
        explicit ScopedDescriptor (int d) : descriptor (d) {}
        ~ScopedDescriptor() { if (descriptor >= 0) ::close (descriptor); }
        int descriptor;
    };
}

ZTSingleInstance::ZTSingleInstance (const juce::File& folder, uid_t accepted)
    : juce::Thread ("Single Instance Listener"),
      lockFile (folder.getChildFile ("zentaro-instance.lock")),
      socketFile (folder.getChildFile ("zentaro-instance.socket")),
      acceptedUid (accepted)
{
}

ZTSingleInstance::~ZTSingleInstance()
{
    *alive = false;
    stopThread (2000);
    if (listenDescriptor >= 0)
    {
        ::close (listenDescriptor);
        ::unlink (socketFile.getFullPathName().toRawUTF8());
    }
    closeLock();
}

juce::File ZTSingleInstance::chooseFolder (const juce::File& fallback)
{
    const auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    if (juce::File::isAbsolutePath (runtime) && juce::File (runtime).isDirectory())
        return juce::File (runtime);
    return fallback;
}

void ZTSingleInstance::closeLock()
{
    if (lockDescriptor >= 0)
        ::close (lockDescriptor); // closing releases the lock
    lockDescriptor = -1;
}

bool ZTSingleInstance::becomeRunningInstance (Receiver newReceiver)
{
    jassert (lockDescriptor < 0);
    lockFile.getParentDirectory().createDirectory();

    lockDescriptor = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockDescriptor < 0)
        return false;
    if (::flock (lockDescriptor, LOCK_EX | LOCK_NB) != 0)
    {
        closeLock();
        return false;
    }

    receiver = std::move (newReceiver);

    // The lock is ours, so a socket file left by an instance that crashed is stale.
    sockaddr_un address;
    if (! fillAddress (socketFile, address))
        return true; // still the only instance, only unreachable for later launches
    ::unlink (address.sun_path);

    listenDescriptor = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenDescriptor < 0)
        return true;

    // The socket is created with mode 0600 from the start: fchmod does not apply to sockets.
    const auto previousMask = ::umask (0177);
    const auto bound = ::bind (listenDescriptor, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;
    ::umask (previousMask);

    if (! bound || ::chmod (address.sun_path, 0600) != 0 || ::listen (listenDescriptor, 8) != 0)
    {
        ::close (listenDescriptor);
        listenDescriptor = -1;
        return true;
    }

    startThread();
    return true;
}

bool ZTSingleInstance::sendToRunningInstance (const juce::String& parameterText, int timeoutMs) const
{
    const auto utf8 = parameterText.toStdString();
    if (utf8.size() > (size_t) maximumTextBytes)
        return false;

    sockaddr_un address;
    if (! fillAddress (socketFile, address))
        return false;

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    for (;;)
    {
        ScopedDescriptor connection (::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (connection.descriptor < 0)
            return false;

        if (::connect (connection.descriptor, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0)
        {
            setTimeouts (connection.descriptor, connectionTimeoutMs);
            const auto size = (juce::uint32) utf8.size();
            const unsigned char header[4] = { (unsigned char) size, (unsigned char) (size >> 8),
                                              (unsigned char) (size >> 16), (unsigned char) (size >> 24) };
            char reply = 0;
            return writeExactly (connection.descriptor, header, sizeof (header))
                && writeExactly (connection.descriptor, utf8.data(), utf8.size())
                && readExactly (connection.descriptor, &reply, 1)
                && reply == deliveredMark;
        }

        // The running instance may not be listening yet: it takes the lock before it binds.
        if ((errno != ENOENT && errno != ECONNREFUSED) || juce::Time::getMillisecondCounter() >= deadline)
            return false;
        juce::Thread::sleep (50);
    }
}

void ZTSingleInstance::run()
{
    while (! threadShouldExit())
    {
        pollfd waiting { listenDescriptor, POLLIN, 0 };
        if (::poll (&waiting, 1, 100) <= 0)
            continue;

        ScopedDescriptor connection (::accept4 (listenDescriptor, nullptr, nullptr, SOCK_CLOEXEC));
        if (connection.descriptor >= 0)
            serve (connection.descriptor);
    }
}

bool ZTSingleInstance::peerIsAccepted (int connection) const
{
    ucred peer {};
    socklen_t length = sizeof (peer);
    if (::getsockopt (connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof (peer))
        return false;
    if (peer.uid == acceptedUid)
        return true;
    ZTLog::getInstance()->logWarning ("ZTSingleInstance: refused a connection from user id " + juce::String ((juce::int64) peer.uid));
    return false;
}

bool ZTSingleInstance::readText (int connection, juce::String& text) const
{
    unsigned char header[4];
    if (! readExactly (connection, header, sizeof (header)))
        return false;

    const auto size = (juce::uint32) header[0] | ((juce::uint32) header[1] << 8)
                    | ((juce::uint32) header[2] << 16) | ((juce::uint32) header[3] << 24);
    if (size > (juce::uint32) maximumTextBytes)
        return false;

    juce::MemoryBlock bytes (size);
    if (size > 0 && ! readExactly (connection, bytes.getData(), size))
        return false;

    text = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) size);
    return true;
}

void ZTSingleInstance::serve (int connection)
{
    if (! peerIsAccepted (connection))
        return;

    setTimeouts (connection, connectionTimeoutMs);
    juce::String text;
    if (! readText (connection, text))
        return;

    const char reply = deliveredMark;
    writeExactly (connection, &reply, 1);

    std::weak_ptr<bool> stillAlive = alive;
    juce::MessageManager::callAsync ([this, stillAlive, text]
    {
        if (auto flag = stillAlive.lock(); flag != nullptr && *flag && receiver != nullptr)
            receiver (text);
    });
}
