// The window's crossing between path bytes and Qt text: lossless both ways.

#include <QTest>
#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "engine_text.h"
#include "test_classes.h"

using velloran::app::PathFromEngine;
using velloran::app::PathToEngine;

class PathTextTest : public QObject {
    Q_OBJECT

private slots:
    // Typed text is the UTF-8 of what was typed, for every character: a character outside the
    // basic plane is a surrogate pair, and its second half is never an escaped byte.
    void everyTypedCharacterIsItsUtf8();
    // A name's bytes come back from the text they are shown as, for every character's bytes.
    void everyCharacterNameComesBack();
    // The same for every pair of bytes and for many random names heavy in invalid bytes.
    void everyByteNameComesBack();
    // Text that stands for no bytes is refused, not guessed.
    void loneSurrogatesStandForNothing();
};

namespace {

// One character as Qt text. Not QString::fromUcs4, which drops U+FEFF.
QString Character(char32_t codePoint) {
    if (QChar::requiresSurrogates(codePoint)) {
        const QChar pair[] = {QChar(QChar::highSurrogate(codePoint)),
                              QChar(QChar::lowSurrogate(codePoint))};
        return QString(pair, 2);
    }
    return QString(QChar(static_cast<char16_t>(codePoint)));
}

void ExpectRoundTrip(const std::string& bytes) {
    const std::optional<std::string> back = PathToEngine(PathFromEngine(bytes));
    if (back != bytes) {
        QFAIL(qPrintable(QStringLiteral("%1 did not come back")
                             .arg(QString::fromLatin1(QByteArray::fromStdString(bytes).toHex()))));
    }
}

}  // namespace

void PathTextTest::everyTypedCharacterIsItsUtf8() {
    for (char32_t codePoint = 0; codePoint <= 0x10FFFF; ++codePoint) {
        if (codePoint >= 0xD800 && codePoint <= 0xDFFF) {
            continue;
        }
        const QString typed =
            QStringLiteral("report") + Character(codePoint) + QStringLiteral(".txt");
        const std::optional<std::string> bytes = PathToEngine(typed);
        if (bytes != typed.toUtf8().toStdString()) {
            QFAIL(qPrintable(QStringLiteral("U+%1").arg(std::uint32_t{codePoint}, 0, 16)));
        }
    }
}

void PathTextTest::everyCharacterNameComesBack() {
    for (char32_t codePoint = 0; codePoint <= 0x10FFFF; ++codePoint) {
        if (codePoint >= 0xD800 && codePoint <= 0xDFFF) {
            continue;
        }
        ExpectRoundTrip("a" + Character(codePoint).toUtf8().toStdString() + "\xff");
    }
}

void PathTextTest::everyByteNameComesBack() {
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            ExpectRoundTrip({'a', static_cast<char>(first), static_cast<char>(second)});
        }
    }
    // Encoded surrogates (ED A0 80 .. ED BF BF) and lead bytes without their followers among
    // characters outside the basic plane.
    const std::string pool =
        "\xed\xa0\xb0\xb2\xbf\x80\xf0\x9f\x93\x84\xff\xef\xbf\xbd"
        "a/";
    std::mt19937 random(20261216);
    for (int round = 0; round < 200000; ++round) {
        std::string bytes(random() % 12, ' ');
        for (char& byte : bytes) {
            byte = random() % 4 == 0 ? static_cast<char>(random() % 256)
                                     : pool[random() % pool.size()];
        }
        ExpectRoundTrip(bytes);
    }
}

void PathTextTest::loneSurrogatesStandForNothing() {
    for (char16_t unit = 0xD800; unit <= 0xDFFF; ++unit) {
        const QString text = QStringLiteral("a") + QChar(unit) + QStringLiteral("b");
        const bool escapedByte = unit >= 0xDC80 && unit <= 0xDCFF;
        const std::optional<std::string> bytes = PathToEngine(text);
        QCOMPARE(bytes.has_value(), escapedByte);
        if (escapedByte) {
            QCOMPARE(*bytes, (std::string{'a', static_cast<char>(unit - 0xDC00), 'b'}));
        }
    }
}

VELLORAN_TEST_CLASS(PathTextTest)
#include "path_text_test.moc"
