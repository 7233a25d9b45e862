#pragma once

// A FileDialog for tests: "chooses" the scripted path (empty: cancelled) and keeps each request.

#include <utility>
#include <vector>

#include "velloran/platform/file_dialog.h"

namespace velloran::platform {

class ScriptedFileDialog final : public FileDialog {
public:
    void SetNextPath(const QString& path) { nextPath_ = path; }
    const std::vector<OpenFileRequest>& Requests() const { return requests_; }
    const std::vector<QWidget*>& Owners() const { return owners_; }

    QString ChooseExistingFile(QWidget* owner, const OpenFileRequest& request) override {
        requests_.push_back(request);
        owners_.push_back(owner);
        return std::exchange(nextPath_, QString());
    }

    QString ChooseFolder(QWidget* owner, const QString& title) override {
        requests_.push_back({title, {}, {}});
        owners_.push_back(owner);
        return std::exchange(nextPath_, QString());
    }

private:
    QString nextPath_;
    std::vector<OpenFileRequest> requests_;
    std::vector<QWidget*> owners_;
};

}  // namespace velloran::platform
