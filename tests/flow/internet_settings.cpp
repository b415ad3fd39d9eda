/*
 * Saves and rewrites the current user's proxy values in the registry. The constructor reads five
 * values and keeps, for each, its data and type or the fact that it was absent. The destructor
 * writes the saved data back, or deletes a value that was absent, so a test's changes last only as
 * long as the object. useProxy and useAutomaticConfiguration differ only in the flags and texts
 * they pass to write. write sets the four plain values and the binary connection record built by
 * connectionSettings.
 */
#include "flow/internet_settings.h"

namespace flow {

namespace {

constexpr const char* settingsKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
constexpr const char* connectionsKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";

// Flags of the connection settings.
constexpr DWORD directFlag = 0x1;
constexpr DWORD proxyFlag = 0x2;
constexpr DWORD scriptFlag = 0x4;
constexpr DWORD detectFlag = 0x8;
constexpr DWORD settingsVersion = 0x46;

// Lowest byte first. Example: 0x46 becomes the bytes 46 00 00 00.
void appendDword(std::vector<BYTE>& bytes, DWORD value) {
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<BYTE>(value >> shift));
}

// The length prefix counts bytes and no terminator is stored; an empty text writes just four zero
// bytes.
void appendText(std::vector<BYTE>& bytes, const std::string& text) {
    appendDword(bytes, static_cast<DWORD>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
}

// The binary value the settings dialog writes: version, a change counter, the flags, then
// the proxy text, the bypass list and the script address, each after its length.
std::vector<BYTE> connectionSettings(DWORD flags, const std::string& proxyServer,
                                     const std::string& bypass, const std::string& scriptUrl) {
    std::vector<BYTE> bytes;
    appendDword(bytes, settingsVersion);
    appendDword(bytes, 1);
    appendDword(bytes, flags);
    appendText(bytes, proxyServer);
    appendText(bytes, bypass);
    appendText(bytes, scriptUrl);
    // The record ends in 32 zero bytes after the three texts.
    bytes.resize(bytes.size() + 32, 0);
    return bytes;
}

// Two calls: the first asks only for the type and size, the second reads into a buffer of that
// size. If either fails, a missing value included, the result is nullopt, which the destructor
// takes as absent. RRF_NOEXPAND keeps expandable text as stored, so it can be written back
// unchanged.
std::optional<std::vector<BYTE>> readValue(const char* key, const char* name, DWORD& type) {
    DWORD size = 0;
    if (RegGetValueA(HKEY_CURRENT_USER, key, name, RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr,
                     &size) != ERROR_SUCCESS)
        return std::nullopt;
    std::vector<BYTE> data(size);
    if (RegGetValueA(HKEY_CURRENT_USER, key, name, RRF_RT_ANY | RRF_NOEXPAND, &type, data.data(),
                     &size) != ERROR_SUCCESS)
        return std::nullopt;
    // The second call may report fewer bytes than the first, so the buffer is cut to what was
    // read.
    data.resize(size);
    return data;
}

bool writeValue(const char* key, const char* name, DWORD type, const void* data, DWORD size) {
    HKEY handle = nullptr;
    // Creates the key when it is missing, so writing works in a prefix that never had these
    // settings.
    if (RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle,
                        nullptr) != ERROR_SUCCESS)
        return false;
    bool written = RegSetValueExA(handle, name, 0, type, static_cast<const BYTE*>(data), size) ==
                   ERROR_SUCCESS;
    RegCloseKey(handle);
    return written;
}

bool writeText(const char* key, const char* name, const std::string& text) {
    // The size counts the terminating null, which REG_SZ data carries.
    return writeValue(key, name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

} // namespace

InternetSettings::InternetSettings() {
    const std::pair<const char*, const char*> values[] = {
        {settingsKey,    "ProxyEnable"              },
        {settingsKey,    "ProxyServer"              },
        {settingsKey,    "ProxyOverride"            },
        {settingsKey,    "AutoConfigURL"            },
        {connectionsKey, "DefaultConnectionSettings"},
    };
    for (const auto& [key, name] : values) {
        // type starts as REG_NONE and readValue fills it in; data stays empty when the value
        // cannot be read.
        Saved saved{key, name, std::nullopt, REG_NONE};
        saved.data = readValue(key, name, saved.type);
        saved_.push_back(std::move(saved));
    }
}

InternetSettings::~InternetSettings() {
    for (const Saved& saved : saved_) {
        // Restores with the saved type, so a DWORD value stays a DWORD and binary data stays
        // binary.
        if (saved.data) {
            writeValue(saved.key.c_str(), saved.name.c_str(), saved.type, saved.data->data(),
                       static_cast<DWORD>(saved.data->size()));
        } else {
            // Deletes a value the constructor found absent, so a value written by the test does
            // not remain.
            RegDeleteKeyValueA(HKEY_CURRENT_USER, saved.key.c_str(), saved.name.c_str());
        }
    }
}

bool InternetSettings::useProxy(const std::string& proxyServer, const std::string& bypassList) {
    // Flags 0x1 | 0x2 = 0x3; ProxyEnable becomes 1 because the proxy flag is set.
    return write(directFlag | proxyFlag, proxyServer, bypassList, "");
}

bool InternetSettings::useAutomaticConfiguration(const std::string& scriptUrl) {
    // Flags 0x1 | 0x4 | 0x8 = 0xD; ProxyEnable becomes 0 because the proxy flag is clear.
    return write(directFlag | scriptFlag | detectFlag, "", "", scriptUrl);
}

bool InternetSettings::write(DWORD flags, const std::string& proxyServer,
                             const std::string& bypassList, const std::string& scriptUrl) {
    // ProxyEnable follows only the proxy flag, whatever the other flags are.
    const DWORD enabled = (flags & proxyFlag) ? 1 : 0;
    const std::vector<BYTE> connection =
        connectionSettings(flags, proxyServer, bypassList, scriptUrl);
    // Stops at the first failed write and leaves the earlier writes in place; the destructor still
    // restores all five values.
    return writeValue(settingsKey, "ProxyEnable", REG_DWORD, &enabled, sizeof enabled) &&
           writeText(settingsKey, "ProxyServer", proxyServer) &&
           writeText(settingsKey, "ProxyOverride", bypassList) &&
           writeText(settingsKey, "AutoConfigURL", scriptUrl) &&
           writeValue(connectionsKey, "DefaultConnectionSettings", REG_BINARY, connection.data(),
                      static_cast<DWORD>(connection.size()));
}

} // namespace flow
