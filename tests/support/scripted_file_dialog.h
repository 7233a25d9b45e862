/*
 * Answers file dialogs from what a test scripted beforehand. Each setter fills one slot, and the
 * override that answers from a slot empties it, so a path must be set again before the next
 * dialog. Requests and owners pile up for the test to check afterwards.
 */
#pragma once

// A FileDialog for tests: "chooses" the scripted path (empty: cancelled) and keeps each request.

#include <utility>
#include <vector>

#include "velloran/platform/file_dialog.h"

namespace velloran::platform {

class ScriptedFileDialog final : public FileDialog {
public:
    void SetNextPath(const QString& path) { nextPath_ = path; }
    // The next ChooseExistingFiles answers with these (empty: cancelled).
    void SetNextPaths(const QStringList& paths) { nextPaths_ = paths; }
    // The next ChooseSaveFile answers with this (empty: cancelled).
    void SetNextSavePath(const QString& path) { nextSavePath_ = path; }
    const std::vector<OpenFileRequest>& Requests() const { return requests_; }
    const std::vector<SaveFileRequest>& SaveRequests() const { return saveRequests_; }
    // Open, folder and save dialogs share this list in call order: after one open and one save,
    // the save's owner is at index 1 but its request is at index 0 of SaveRequests().
    const std::vector<QWidget*>& Owners() const { return owners_; }

    QString ChooseExistingFile(QWidget* owner, const OpenFileRequest& request) override {
        requests_.push_back(request);
        owners_.push_back(owner);
        return std::exchange(nextPath_, QString());
    }

    QStringList ChooseExistingFiles(QWidget* owner, const OpenFileRequest& request) override {
        // An empty list hands the call to the base class before anything is recorded here.
        if (nextPaths_.isEmpty()) {
            return FileDialog::ChooseExistingFiles(owner, request);
        }
        requests_.push_back(request);
        owners_.push_back(owner);
        return std::exchange(nextPaths_, QStringList());
    }

    QString ChooseFolder(QWidget* owner, const QString& title) override {
        // Takes the same slot as ChooseExistingFile, so whichever runs first uses up the path.
        requests_.push_back({title, {}, {}});
        owners_.push_back(owner);
        return std::exchange(nextPath_, QString());
    }

    QString ChooseSaveFile(QWidget* owner, const SaveFileRequest& request) override {
        saveRequests_.push_back(request);
        owners_.push_back(owner);
        return std::exchange(nextSavePath_, QString());
    }

private:
    QString nextPath_;
    QString nextSavePath_;
    std::vector<SaveFileRequest> saveRequests_;
    QStringList nextPaths_;
    std::vector<OpenFileRequest> requests_;
    std::vector<QWidget*> owners_;
};

}  // namespace velloran::platform
