#pragma once

// The printed form of a job's report: a certificate of erasure that a person can read, sign and
// file, matched to the JSON report by the JSON's SHA-256 printed on it.

#include <QByteArray>
#include <QString>

#include "velloran/text/number_format.h"

namespace velloran::app {

// The printed record of the report document json (report_json.h). A job that was stopped, or
// whose targets were not all overwritten (and removed, when asked), is titled as an incomplete
// erasure, lists what was and was not done and has nothing to sign; a complete one is a
// certificate with lines for a name, a signature and a date. Both hold the host, the user, the
// times (the deletion's too), the method, the summary, the folders removed and one section per
// file in plain words (storage, passes, reading back, deletion, outcome, NIST SP 800-88
// category), sorted by path and each kept on one page, what the record cannot prove, and at the
// foot of every page "Page x of y" and sha256 (of json, in hex). Sizes are grouped as numbers.
// The facts are read from json itself, so the two cannot disagree. A4 pages.
QByteArray CertificatePdf(const QByteArray& json, const QString& sha256,
                          const NumberFormat& numbers);

}  // namespace velloran::app
