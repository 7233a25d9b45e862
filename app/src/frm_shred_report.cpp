// frmShred's report of the last run: kept when a run ends, told of the deletion afterwards, and
// saved on request as JSON and as a PDF certificate.

#include <QAction>
#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QLabel>
#include <QStringList>
#include <chrono>
#include <utility>

#include "engine_text.h"
#include "report_certificate.h"
#include "velloran/app/frm_shred.h"
#include "velloran/report/report_file.h"
#include "velloran/report_json/report_json.h"
#include "velloran/text/shown_name.h"
#include "velloran/text/translation.h"
#include "velloran/version.h"

namespace velloran::app {

namespace {

using platform::MessageIcon;

// The chosen name without the suffix of either file, so that "report", "report.json" and
// "report.pdf" all give report.json and report.pdf.
QString ReportBase(const QString& chosen) {
    for (const QLatin1String suffix : {QLatin1String(".json"), QLatin1String(".pdf")}) {
        if (chosen.endsWith(suffix, Qt::CaseInsensitive)) {
            return chosen.left(chosen.size() - suffix.size());
        }
    }
    return chosen;
}

// The name the save dialog offers for a report of a job that ended at ended: the program, and
// the local date and time to the minute, so that the reports of one day stand apart and sort by
// time.
QString SuggestedReportName(std::chrono::system_clock::time_point ended) {
    const QDateTime local = QDateTime::fromSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::seconds>(ended.time_since_epoch()).count());
    return QStringLiteral("velloran-report-") + local.toString(QStringLiteral("yyyy-MM-dd-HHmm")) +
           QStringLiteral(".json");
}

}  // namespace

void frmShred::KeepReport(std::chrono::system_clock::time_point started, const JobOptions& method,
                          std::vector<TargetRecord> records, const JobSummary& summary) {
    lastReport_ = MakeJobReport("velloran", kVersionText, started, std::chrono::system_clock::now(),
                                method, std::move(records), summary, std::nullopt);
}

void frmShred::KeepDeletions(const std::vector<TargetRecord>& erased,
                             const std::vector<std::string>& foldersRemoved) {
    if (lastReport_) {
        AddDeletions(*lastReport_, erased, foldersRemoved, std::chrono::system_clock::now());
    }
}

void frmShred::mnuSaveReport_Click() {
    if (Busy || !lastReport_) {
        return;
    }
    const QString chosen = dialog_.ChooseSaveFile(
        this, {QTr("Save report"), QTr("Report (JSON and PDF)"), QStringLiteral("*.json"),
               QStringLiteral("json"), SuggestedReportName(lastReport_->Ended)});
    if (chosen.isEmpty()) {
        return;
    }
    const QString base = ReportBase(chosen);
    const QString jsonPath = base + QStringLiteral(".json");
    const QString pdfPath = base + QStringLiteral(".pdf");
    const std::string json = ReportJson(*lastReport_);
    const QByteArray jsonBytes = QByteArray::fromStdString(json);
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(jsonBytes, QCryptographicHash::Sha256).toHex());
    const QByteArray pdf = CertificatePdf(jsonBytes, hash, NumberFormat::User());
    const std::vector<FileIdentity> erased = TargetIdentities(*lastReport_);
    for (const auto& [path, bytes] :
         {std::pair<QString, std::string_view>{jsonPath, json},
          {pdfPath, std::string_view(pdf.constData(), static_cast<std::size_t>(pdf.size()))}}) {
        const std::optional<std::string> name = PathToEngine(path);
        try {
            if (!name) {
                throw FileError(Tr("The name holds a character that no file name can hold."));
            }
            WriteFileAtomically(*name, bytes, erased);
        } catch (const FileError& error) {
            Say(Lines({QTr("The report could not be saved as:"),
                       TextFromEngine(ShownName(name.value_or(std::string()))), QString(),
                       TextFromEngine(error.what())}),
                MessageIcon::Warning);
            return;
        }
    }
    ShowStatus(QArgs(QTr("Report saved: %1 and %2"),
                     {TextFromEngine(ShownName(PathToEngine(jsonPath).value_or(std::string()))),
                      TextFromEngine(ShownName(PathToEngine(pdfPath).value_or(std::string())))}));
}

}  // namespace velloran::app
