#pragma once

// A Registry for tests: keys and values set up by the test, failures on request, and a log of
// every call in order, so that a test can tell which keys were read and that each was closed.

#include <QByteArray>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "velloran/platform/registry.h"

namespace velloran::platform {

class InMemoryRegistry final : public Registry {
public:
    enum class Operation { Open, Query, Close };
    struct Call {
        Operation What;
        RegistryRoot Root;     // Open only
        QString Key;           // the key's path, also for Query and Close
        QString Name;          // Query only
        std::uint32_t Access;  // Open only
        RegistryKey Handle;    // the handle given out (Open) or passed in (Query, Close)
        friend bool operator==(const Call&, const Call&) = default;
    };

    // Adds a value, and its key if it is new. Bytes are stored as they are: a text value needs
    // its terminating NUL written out.
    void SetValue(RegistryRoot root, const QString& key, const QString& name, std::uint32_t type,
                  const QByteArray& bytes);
    // Adds a key without values.
    void AddKey(RegistryRoot root, const QString& key);
    // Makes every open of the key, or every read of the value, answer status.
    void FailOpen(RegistryRoot root, const QString& key, RegistryStatus status);
    void FailQuery(RegistryRoot root, const QString& key, const QString& name,
                   RegistryStatus status);

    const std::vector<Call>& Calls() const { return calls_; }
    // The paths of the keys opened, or asked to be opened, in order.
    QStringList KeysOpened() const;
    // Handles given out and not closed yet.
    std::size_t OpenHandles() const { return open_.size(); }

    RegistryStatus OpenKey(RegistryRoot root, const QString& subKey, std::uint32_t access,
                           RegistryKey& key) override;
    RegistryStatus QueryValue(RegistryKey key, const QString& name, std::uint32_t& type,
                              std::span<std::uint8_t> data, std::uint32_t& size) override;
    void CloseKey(RegistryKey key) override;

private:
    using KeyId = std::tuple<RegistryRoot, QString>;
    using ValueId = std::tuple<RegistryRoot, QString, QString>;
    struct Value {
        std::uint32_t Type;
        QByteArray Bytes;
    };

    std::set<KeyId> keys_;
    std::map<ValueId, Value> values_;
    std::map<KeyId, RegistryStatus> openFailures_;
    std::map<ValueId, RegistryStatus> queryFailures_;
    std::map<RegistryKey, KeyId> open_;
    RegistryKey nextHandle_ = 0x100;
    std::vector<Call> calls_;
};

// Readable QCOMPARE failures.
char* toString(const InMemoryRegistry::Call& call);

}  // namespace velloran::platform
