/*
 * Answers registry calls from maps that a test fills beforehand. An open turns a root and path
 * into a fresh handle, a query goes from that handle back to the key and on to the value, and a
 * close forgets the handle. Each of these three calls is logged whatever its outcome, and a
 * scripted failure takes precedence over the stored contents.
 */
#include "in_memory_registry.h"

#include <QTest>
#include <algorithm>

namespace velloran::platform {

void InMemoryRegistry::SetValue(RegistryRoot root, const QString& key, const QString& name,
                                std::uint32_t type, const QByteArray& bytes) {
    keys_.insert({root, key});
    // Setting the same name again replaces its type and bytes.
    values_[{root, key, name}] = {type, bytes};
}

void InMemoryRegistry::AddKey(RegistryRoot root, const QString& key) {
    keys_.insert({root, key});
}

void InMemoryRegistry::FailOpen(RegistryRoot root, const QString& key, RegistryStatus status) {
    openFailures_[{root, key}] = status;
}

void InMemoryRegistry::FailQuery(RegistryRoot root, const QString& key, const QString& name,
                                 RegistryStatus status) {
    queryFailures_[{root, key, name}] = status;
}

QStringList InMemoryRegistry::KeysOpened() const {
    QStringList keys;
    for (const Call& call : calls_) {
        if (call.What == Operation::Open) {
            keys.append(call.Key);
        }
    }
    return keys;
}

RegistryStatus InMemoryRegistry::OpenKey(RegistryRoot root, const QString& subKey,
                                         std::uint32_t access, RegistryKey& key) {
    // Logged before the outcome is known, with handle 0, so a refused open still appears in
    // KeysOpened.
    calls_.push_back({Operation::Open, root, subKey, {}, access, 0});
    const KeyId id{root, subKey};
    // Looked up before the key itself, so a test can fail a key it never added.
    if (const auto failure = openFailures_.find(id); failure != openFailures_.end()) {
        return failure->second;
    }
    if (!keys_.contains(id)) {
        return RegistryStatus::NotFound;
    }
    // Handles count up and are not reused: 0x100, then 0x101. A query through a closed one
    // therefore gets InvalidHandle, not another key's values.
    key = nextHandle_++;
    open_[key] = id;
    calls_.back().Handle = key;
    return RegistryStatus::Success;
}

RegistryStatus InMemoryRegistry::QueryValue(RegistryKey key, const QString& name,
                                            std::uint32_t& type, std::span<std::uint8_t> data,
                                            std::uint32_t& size) {
    const auto opened = open_.find(key);
    // A handle that is not open is logged with an empty path.
    calls_.push_back({Operation::Query, 0,
                      opened == open_.end() ? QString() : std::get<1>(opened->second), name, 0,
                      key});
    if (opened == open_.end()) {
        return RegistryStatus::InvalidHandle;
    }
    const ValueId id{std::get<0>(opened->second), std::get<1>(opened->second), name};
    if (const auto failure = queryFailures_.find(id); failure != queryFailures_.end()) {
        return failure->second;
    }
    const auto value = values_.find(id);
    if (value == values_.end()) {
        return RegistryStatus::NotFound;
    }
    return CopyValueOut(value->second.Type, value->second.Bytes, type, data, size);
}

void InMemoryRegistry::CloseKey(RegistryKey key) {
    const auto opened = open_.find(key);
    calls_.push_back({Operation::Close,
                      0,
                      opened == open_.end() ? QString() : std::get<1>(opened->second),
                      {},
                      0,
                      key});
    // Closing a handle twice is logged twice but changes nothing more; erasing end() would be
    // undefined.
    if (opened != open_.end()) {
        open_.erase(opened);
    }
}

char* toString(const InMemoryRegistry::Call& call) {
    static const char* const kOperations[] = {"open", "query", "close"};
    // Root and access print in hexadecimal but the handle in decimal, so the first handle, 0x100,
    // reads 256.
    return QTest::toString(QStringLiteral("{%1 root 0x%2 key \"%3\" name \"%4\" access 0x%5 "
                                          "handle %6}")
                               .arg(QLatin1String(kOperations[static_cast<int>(call.What)]))
                               .arg(call.Root, 0, 16)
                               .arg(call.Key, call.Name)
                               .arg(call.Access, 0, 16)
                               .arg(call.Handle));
}

}  // namespace velloran::platform
