#include "processor/UpdateChecker.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace brevaro
{
namespace
{
constexpr std::string_view feedHost = BREVARO_UPDATE_HOST;
static_assert (feedHost.starts_with ("https://"), "the update feed must be fetched over HTTPS");

constexpr const char* feedPath = "/updates/brevaro/latest.json";
constexpr const char* runningVersion = BREVARO_VERSION_STRING;

constexpr int connectionTimeoutMs = 6000;
constexpr int readPieceBytes = 4096;
constexpr size_t maxBodyBytes = 65536;
constexpr int stopTimeoutMs = 10000;
constexpr size_t maxNumberDigits = 9;

bool isDigit (char c) noexcept
{
    return c >= '0' && c <= '9';
}

// Only a run of at most 9 digits comes here, so the value fits an int.
int decimalValue (std::string_view digits) noexcept
{
    int value = 0;

    for (const auto c : digits)
        value = value * 10 + (c - '0');

    return value;
}

// The real feed is always HTTPS. Plain http is let through only to this machine's loopback address, where a
// test server runs; an address with user information is refused, since it could name another host.
juce::URL acceptedFeedAddress (const juce::URL& address)
{
    const auto text = address.toString (true);

    if (text.startsWith ("https://"))
        return address;

    if (text.startsWith ("http://127.0.0.1:") || text.startsWith ("http://127.0.0.1/"))
    {
        const auto authority = text.substring (7).upToFirstOccurrenceOf ("/", false, false);

        if (! authority.containsChar ('@'))
            return address;
    }

    return {};
}

// The framework's JSON parser recurses once per level of nesting, so a hostile body of 65,536 opening
// brackets would overflow the thread's stack. The feed's document is flat; anything this deep is refused.
constexpr int maxJsonNesting = 64;

bool isNestedTooDeeply (const char* text, int length) noexcept
{
    int depth = 0;
    char quote = 0; // the quote of the string being skipped, or 0 outside strings

    for (int i = 0; i < length; ++i)
    {
        const auto c = text[i];

        if (quote != 0)
        {
            if (c == '\\')
                ++i;
            else if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '{' || c == '[')
        {
            if (++depth > maxJsonNesting)
                return true;
        }
        else if ((c == '}' || c == ']') && depth > 0)
        {
            --depth;
        }
    }

    return false;
}

// The feed's "latest" member as text, or empty when the body is not a JSON object with a usable member.
// Only a string or a number is a version: the framework would turn an object into its memory address.
juce::String latestVersionIn (const juce::MemoryOutputStream& body)
{
    const auto* bytes = static_cast<const char*> (body.getData());
    const auto length = static_cast<int> (std::find (bytes, bytes + body.getDataSize(), '\0') - bytes);

    if (length == 0 || ! juce::CharPointer_UTF8::isValidString (bytes, length)
        || isNestedTooDeeply (bytes, length))
        return {};

    juce::var document;

    if (juce::JSON::parse (juce::String::fromUTF8 (bytes, length), document).failed())
        return {};

    // The framework counts an array as an object too, but only a real object has members.
    const auto* object = document.getDynamicObject();

    if (object == nullptr)
        return {};

    const auto& latest = object->getProperty ("latest");

    if (latest.isString() || latest.isInt() || latest.isInt64() || latest.isDouble())
        return latest.toString();

    return {};
}
} // namespace

UpdateChecker::UpdateChecker()
    : UpdateChecker (juce::URL (juce::String (feedHost.data()) + feedPath))
{
}

UpdateChecker::UpdateChecker (const juce::URL& feedAddress)
    : juce::Thread ("Brevaro update check")
    , feedUrl (acceptedFeedAddress (feedAddress))
{
}

UpdateChecker::~UpdateChecker()
{
    signalThreadShouldExit();

    {
        const juce::ScopedLock lock (streamLock);

        if (activeStream != nullptr)
            activeStream->cancel();
    }

    stopThread (stopTimeoutMs);
}

void UpdateChecker::startCheck (const juce::String& version)
{
    if (isThreadRunning())
        return;

    currentVersion = version.isNotEmpty() ? version : juce::String (runningVersion);
    setStatus (checking, {});
    startThread();
}

UpdateChecker::StatusInfo UpdateChecker::getStatus() const
{
    const juce::ScopedLock lock (statusLock);
    return { status, latestVersion };
}

void UpdateChecker::setStatus (int newStatus, juce::String newLatestVersion)
{
    const juce::ScopedLock lock (statusLock);
    status = newStatus;
    latestVersion = std::move (newLatestVersion);
}

void UpdateChecker::clearActiveStream()
{
    const juce::ScopedLock lock (streamLock);
    activeStream = nullptr;
}

void UpdateChecker::run()
{
    if (feedUrl.isEmpty())
    {
        setStatus (failed, {});
        return;
    }

    juce::WebInputStream stream (feedUrl, false);
    stream.withConnectionTimeout (connectionTimeoutMs).withNumRedirectsToFollow (0);

    // Registered under the lock together with the exit check, so the destructor either sees this stream and
    // cancels it, or has already asked for the exit that is seen here.
    {
        const juce::ScopedLock lock (streamLock);

        if (threadShouldExit())
            return;

        activeStream = &stream;
    }

    const auto connected = stream.connect (nullptr);

    if (threadShouldExit())
    {
        clearActiveStream();
        return;
    }

    // A redirect is not followed, so it arrives here as a 3xx status and fails like any other.
    const auto statusCode = stream.getStatusCode();

    if (! connected || stream.isError() || statusCode < 200 || statusCode > 299)
    {
        setStatus (failed, {});
        clearActiveStream();
        return;
    }

    juce::MemoryOutputStream body;
    std::array<char, readPieceBytes> piece;

    while (! stream.isExhausted())
    {
        if (threadShouldExit())
        {
            clearActiveStream();
            return;
        }

        const auto bytesRead = stream.read (piece.data(), readPieceBytes);

        if (bytesRead <= 0)
            break;

        body.write (piece.data(), static_cast<size_t> (bytesRead));

        if (body.getDataSize() > maxBodyBytes)
        {
            setStatus (failed, {});
            clearActiveStream();
            return;
        }
    }

    // A transfer that broke off mid-body is not the feed's document, even if what arrived happens to parse.
    const auto latest = stream.isError() ? juce::String() : latestVersionIn (body);

    if (latest.isEmpty())
        setStatus (failed, {});
    else if (isNewerVersion (latest, currentVersion))
        setStatus (updateAvailable, latest);
    else
        setStatus (upToDate, latest);

    clearActiveStream();
}

void UpdateChecker::parseVersion (const std::string& text, std::vector<int>& numbers, std::string& suffix)
{
    numbers.clear();
    suffix.clear();

    size_t position = 0;

    while (position < text.size())
    {
        auto end = position;

        while (end < text.size() && isDigit (text[end]))
            ++end;

        // Only the first number can be missing: later ones are entered only when a digit follows the dot.
        if (end == position)
        {
            suffix = text.substr (position);
            return;
        }

        if (end - position > maxNumberDigits)
        {
            numbers.clear();
            suffix.clear();
            return;
        }

        numbers.push_back (decimalValue (std::string_view (text).substr (position, end - position)));

        if (end == text.size())
            return;

        if (text[end] != '.' || end + 1 == text.size() || ! isDigit (text[end + 1]))
        {
            // A trailing dot or two dots in a row belong to the suffix with the rest.
            suffix = text.substr (end);
            return;
        }

        position = end + 1;
    }
}

void UpdateChecker::splitTrailingNumber (const std::string& suffix, std::string& text, std::string& digits)
{
    auto start = suffix.size();

    while (start > 0 && isDigit (suffix[start - 1]))
        --start;

    text = suffix.substr (0, start);
    digits = suffix.substr (start);
}

bool UpdateChecker::isNewerVersion (const juce::String& latest, const juce::String& current)
{
    std::vector<int> latestNumbers, currentNumbers;
    std::string latestSuffix, currentSuffix;
    parseVersion (latest.toStdString(), latestNumbers, latestSuffix);
    parseVersion (current.toStdString(), currentNumbers, currentSuffix);

    if (latestNumbers.empty() || currentNumbers.empty())
        return false;

    const auto length = std::max (latestNumbers.size(), currentNumbers.size());

    for (size_t i = 0; i < length; ++i)
    {
        const auto a = i < latestNumbers.size() ? latestNumbers[i] : 0;
        const auto b = i < currentNumbers.size() ? currentNumbers[i] : 0;

        if (a != b)
            return a > b;
    }

    // A release is newer than a pre-release of the same numbers.
    if (latestSuffix.empty() != currentSuffix.empty())
        return latestSuffix.empty();

    if (latestSuffix.empty())
        return false;

    std::string latestText, latestDigits, currentText, currentDigits;
    splitTrailingNumber (latestSuffix, latestText, latestDigits);
    splitTrailingNumber (currentSuffix, currentText, currentDigits);

    const auto isCountable = [] (const std::string& digits)
    { return ! digits.empty() && digits.size() <= maxNumberDigits; };

    // "-rc10" follows "-rc9": a trailing counter compares as a number.
    if (latestText == currentText && isCountable (latestDigits) && isCountable (currentDigits))
        return decimalValue (latestDigits) > decimalValue (currentDigits);

    // std::string compares bytes as unsigned, and a prefix of the other as the smaller.
    return latestSuffix > currentSuffix;
}

} // namespace brevaro
