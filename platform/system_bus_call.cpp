#include "platform/system_bus_call.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <thread>
#include <vector>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* defaultAddress = "unix:path=/var/run/dbus/system_bus_socket";
constexpr std::uint32_t helloSerial = 1;
constexpr std::uint32_t callSerial = 2;
// More than one reply's worth: the bus passes at most a few per message.
constexpr std::size_t descriptorsPerRead = 16;

std::string Unescape(const std::string& value)
{
    std::string plain;
    for (std::size_t at = 0; at < value.size(); ++at) {
        if (value[at] == '%' && at + 2 < value.size()) {
            plain += static_cast<char>(std::strtol(value.substr(at + 1, 2).c_str(), nullptr, 16));
            at += 2;
        } else {
            plain += value[at];
        }
    }
    return plain;
}

// A "unix:path=..." or "unix:abstract=..." entry of a D-Bus address; false for any other.
bool UnixAddress(const std::string& entry, sockaddr_un& address, socklen_t& length)
{
    const std::string transport = "unix:";
    if (entry.compare(0, transport.size(), transport) != 0)
        return false;
    std::size_t at = transport.size();
    while (at < entry.size()) {
        const std::size_t end = std::min(entry.find(',', at), entry.size());
        const std::string pair = entry.substr(at, end - at);
        at = end + 1;
        const std::size_t equals = pair.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = pair.substr(0, equals);
        const std::string value = Unescape(pair.substr(equals + 1));
        const bool abstract = key == "abstract";
        if ((key != "path" && !abstract) || value.empty() ||
            value.size() + 1 > sizeof address.sun_path)
            continue;
        address = {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + (abstract ? 1 : 0), value.data(), value.size());
        length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + value.size() +
                                        (abstract ? 1 : 0));
        return true;
    }
    return false;
}

int MillisecondsLeft(Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<decltype(left)>(left, 0));
}

// False once the deadline has passed first.
bool WaitFor(int fd, short events, Clock::time_point deadline)
{
    while (true) {
        pollfd watched{fd, events, 0};
        const int ready = poll(&watched, 1, MillisecondsLeft(deadline));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

struct Failure {
    bool timedOut;
    std::string text;
};

class Connection {
public:
    explicit Connection(Clock::time_point until) : deadline(until) {}

    std::optional<Failure> Connect(const std::string& addresses)
    {
        std::string why = "no address of the bus can be used";
        std::size_t at = 0;
        while (at <= addresses.size()) {
            const std::size_t end = std::min(addresses.find(';', at), addresses.size());
            sockaddr_un address{};
            socklen_t length = 0;
            if (UnixAddress(addresses.substr(at, end - at), address, length)) {
                const std::optional<Failure> failed = ConnectTo(address, length);
                if (!failed || failed->timedOut)
                    return failed;
                why = failed->text;
            }
            at = end + 1;
        }
        return Failure{false, why};
    }

    // The EXTERNAL mechanism with our user id, and descriptors passed.
    std::optional<Failure> Authenticate()
    {
        std::string uid = std::to_string(geteuid());
        std::string hex;
        for (const char digit : uid) {
            static const char digits[] = "0123456789abcdef";
            hex += digits[static_cast<unsigned char>(digit) >> 4];
            hex += digits[static_cast<unsigned char>(digit) & 0xF];
        }
        const std::string hello = std::string(1, '\0') + "AUTH EXTERNAL " + hex + "\r\n";
        if (auto failed = Send(hello.data(), hello.size()))
            return failed;
        std::string line;
        if (auto failed = ReadLine(line))
            return failed;
        if (line.rfind("OK ", 0) != 0)
            return Failure{false, "the bus refused this user: " + line};
        const std::string negotiate = "NEGOTIATE_UNIX_FD\r\n";
        if (auto failed = Send(negotiate.data(), negotiate.size()))
            return failed;
        if (auto failed = ReadLine(line))
            return failed;
        if (line != "AGREE_UNIX_FD")
            return Failure{false, "the bus passes no descriptors: " + line};
        const std::string begin = "BEGIN\r\n";
        return Send(begin.data(), begin.size());
    }

    std::optional<Failure> Send(const std::vector<std::uint8_t>& bytes)
    {
        return Send(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }

    // The next whole message, with the descriptors that came with it.
    std::optional<Failure> NextMessage(dbus::Received& message,
                                       std::vector<FileDescriptor>& descriptors)
    {
        while (input.size() < dbus::fixedHeaderSize || !WholeMessageIn())
            if (auto failed = ReadMore())
                return failed;
        const std::optional<std::size_t> length = dbus::Length(input.data());
        if (!length)
            return Failure{false, "the bus does not speak D-Bus"};
        const std::optional<dbus::Received> decoded = dbus::Decode(input.data(), *length);
        input.erase(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(*length));
        if (!decoded || decoded->descriptors > received.size())
            return Failure{false, "the bus sent a message that cannot be read"};
        message = *decoded;
        descriptors.clear();
        for (std::uint32_t k = 0; k < message.descriptors; ++k) {
            descriptors.push_back(std::move(received.front()));
            received.pop_front();
        }
        return std::nullopt;
    }

private:
    std::optional<Failure> ConnectTo(const sockaddr_un& address, socklen_t length)
    {
        socket.emplace(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!socket->isOpen())
            return Failure{false, std::strerror(errno)};
        while (true) {
            if (connect(socket->get(), reinterpret_cast<const sockaddr*>(&address), length) == 0)
                return std::nullopt;
            if (errno == EINTR)
                continue;
            if (errno == EINPROGRESS)
                break;
            // A full listen queue: a Unix socket takes no pending connection, so try again.
            if (errno == EAGAIN) {
                if (Clock::now() >= deadline)
                    return Failure{true, "the bus takes no connection"};
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            return Failure{false, std::strerror(errno)};
        }
        if (!WaitFor(socket->get(), POLLOUT, deadline))
            return Failure{true, "the bus takes no connection"};
        int error = 0;
        socklen_t size = sizeof error;
        if (getsockopt(socket->get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
            return Failure{false, std::strerror(error != 0 ? error : errno)};
        return std::nullopt;
    }

    std::optional<Failure> Send(const char* bytes, std::size_t length)
    {
        while (length > 0) {
            const ssize_t sent = send(socket->get(), bytes, length, MSG_NOSIGNAL);
            if (sent > 0) {
                bytes += sent;
                length -= static_cast<std::size_t>(sent);
            } else if (sent < 0 && (errno == EAGAIN || errno == EINTR)) {
                if (!WaitFor(socket->get(), POLLOUT, deadline))
                    return Failure{true, "the bus takes nothing"};
            } else {
                return Failure{false, std::strerror(errno)};
            }
        }
        return std::nullopt;
    }

    std::optional<Failure> ReadMore()
    {
        if (!WaitFor(socket->get(), POLLIN, deadline))
            return Failure{true, "the bus did not answer"};
        std::uint8_t buffer[4096];
        iovec part{buffer, sizeof buffer};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * descriptorsPerRead)];
        msghdr header{};
        header.msg_iov = &part;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        const ssize_t got = recvmsg(socket->get(), &header, MSG_CMSG_CLOEXEC);
        for (cmsghdr* at = CMSG_FIRSTHDR(&header); at != nullptr; at = CMSG_NXTHDR(&header, at)) {
            if (at->cmsg_level != SOL_SOCKET || at->cmsg_type != SCM_RIGHTS)
                continue;
            const std::size_t count = (at->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (std::size_t k = 0; k < count; ++k) {
                int fd = -1;
                std::memcpy(&fd, CMSG_DATA(at) + k * sizeof(int), sizeof fd);
                received.emplace_back(fd);
            }
        }
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            return std::nullopt;
        if (got <= 0)
            return Failure{false,
                           got == 0 ? "the bus closed the connection" : std::strerror(errno)};
        input.insert(input.end(), buffer, buffer + got);
        return std::nullopt;
    }

    std::optional<Failure> ReadLine(std::string& line)
    {
        while (true) {
            const std::string text(input.begin(), input.end());
            const std::size_t end = text.find("\r\n");
            if (end != std::string::npos) {
                line = text.substr(0, end);
                input.erase(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(end + 2));
                return std::nullopt;
            }
            if (input.size() > 4096)
                return Failure{false, "the bus does not speak D-Bus"};
            if (auto failed = ReadMore())
                return failed;
        }
    }

    bool WholeMessageIn() const
    {
        const std::optional<std::size_t> length = dbus::Length(input.data());
        // A start that is no message is taken as whole, for Decode to refuse.
        return !length || input.size() >= *length;
    }

    const Clock::time_point deadline;
    std::optional<FileDescriptor> socket;
    std::vector<std::uint8_t> input;
    std::deque<FileDescriptor> received;
};

BusAnswer NoBus(const Failure& failure)
{
    return {BusAnswer::Kind::noBus, FileDescriptor(-1), {}, failure.text};
}

}  // namespace

BusAnswer CallForDescriptor(dbus::MethodCall call, Clock::time_point deadline)
{
    const char* named = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    Connection bus(deadline);
    if (auto failed = bus.Connect(named != nullptr && *named != '\0' ? named : defaultAddress))
        return NoBus(*failed);
    if (auto failed = bus.Authenticate())
        return NoBus(*failed);
    // Hello must come first; the call may follow it before its answer.
    call.serial = callSerial;
    if (auto failed = bus.Send(dbus::Encode({helloSerial,
                                             "org.freedesktop.DBus",
                                             "/org/freedesktop/DBus",
                                             "org.freedesktop.DBus",
                                             "Hello",
                                             {}})))
        return NoBus(*failed);
    if (auto failed = bus.Send(dbus::Encode(call)))
        return NoBus(*failed);
    bool registered = false;
    while (true) {
        dbus::Received message;
        std::vector<FileDescriptor> descriptors;
        if (auto failed = bus.NextMessage(message, descriptors)) {
            if (registered && failed->timedOut)
                return {BusAnswer::Kind::noAnswer, FileDescriptor(-1), {}, failed->text};
            return NoBus(*failed);
        }
        const bool reply = message.type == dbus::MessageType::methodReturn ||
                           message.type == dbus::MessageType::error;
        if (!reply)
            continue;
        if (message.replySerial == helloSerial) {
            if (message.type == dbus::MessageType::error)
                return NoBus({false, message.errorName + ": " + message.firstText});
            registered = true;
        } else if (message.replySerial == callSerial) {
            if (message.type == dbus::MessageType::error)
                return {BusAnswer::Kind::error, FileDescriptor(-1), message.errorName,
                        message.firstText};
            const bool handed = message.signature == "h" && message.firstNumber &&
                                *message.firstNumber < descriptors.size();
            if (!handed)
                return {BusAnswer::Kind::error,
                        FileDescriptor(-1),
                        {},
                        "the answer holds no descriptor"};
            return {
                BusAnswer::Kind::descriptor, std::move(descriptors[*message.firstNumber]), {}, {}};
        }
    }
}

}  // namespace platform
