#pragma once

// A FileQuery for tests: only the files the test added exist. Keeps every path asked about.

#include <set>
#include <vector>

#include "velloran/platform/file_query.h"

namespace velloran::platform {

class ScriptedFileQuery final : public FileQuery {
public:
    void AddFile(const QString& path) { files_.insert(path); }
    const std::vector<QString>& Asked() const { return asked_; }

    bool IsOrdinaryFile(const QString& path) override {
        asked_.push_back(path);
        return files_.contains(path);
    }

private:
    std::set<QString> files_;
    std::vector<QString> asked_;
};

}  // namespace velloran::platform
