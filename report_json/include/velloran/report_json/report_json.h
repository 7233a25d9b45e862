#pragma once

// A job's report as one JSON document, the form velloran-cli --report writes and the window saves
// beside its certificate, for files and for a file system's free space alike. It follows
// report_json/schema/report-2.schema.json (installed as share/velloran/report-2.schema.json); a
// change that a reader of version 2 would misread gets a new version and a new schema file.

#include <string>
#include <string_view>

#include "velloran/report/job_report.h"

namespace velloran {

inline constexpr int kReportSchemaVersion = 2;
inline constexpr std::string_view kReportSchemaId =
    "https://velloran.example/schemas/report-2.schema.json";

// The document for report: UTF-8, indented by two spaces, ending with a newline. Names are shown
// as ShownName shows them, with their bytes in base64 beside them wherever the shown text is not
// the name itself. The same report always gives the same bytes. Never throws but for memory.
std::string ReportJson(const JobReport& report);

// The same document in parts, for a report written as the job goes, so that no job's report is
// held whole in memory: ReportJsonHead (all but the targets, the end and the summary), then
// ReportJsonTarget for each target in turn (first: for the first one), then ReportJsonTail (the
// end time, the summary and the exit status; anyTargets: whether a target was written). Their
// bytes joined are ReportJson's.
std::string ReportJsonHead(const JobReport& report);
std::string ReportJsonTarget(const TargetReport& target, bool first);
std::string ReportJsonTail(const JobReport& report, bool anyTargets);

}  // namespace velloran
