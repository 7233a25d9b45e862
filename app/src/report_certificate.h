#pragma once

// The printed form of a job's report: a certificate of erasure that a person can read, sign and
// file, matched to the JSON report by the JSON's SHA-256 printed on it.

#include <QByteArray>
#include <QString>

namespace velloran::app {

// The PDF certificate for the report document json (report_json.h): the host, the method, the
// summary, one section per file in plain words (storage, passes, reading back, deletion, outcome,
// NIST SP 800-88 category), what the record cannot prove, sha256 (of json, in hex), and lines
// for a name, a signature and a date. The facts are read from json itself, so the two cannot
// disagree. A4 pages.
QByteArray CertificatePdf(const QByteArray& json, const QString& sha256);

}  // namespace velloran::app
