#pragma once
// Versions of the till and of the server extension, and the two small documents that carry
// them: the embedded server configuration (the lowest extension version this build works with)
// and the update manifest of a channel (the newest published build).

#include <QByteArray>
#include <QString>

#include <compare>
#include <optional>
#include <stdexcept>
#include <vector>

// Two to four dot-separated non-negative decimal integers (major, minor, build, revision),
// compared component by component; a missing component ranks below any present one, so
// 24.202408.29501 < 24.202408.29501.0.
class AppVersion {
public:
    // None when the text is not of that form (signs, spaces, empty parts, numbers past the
    // 32-bit range included).
    static std::optional<AppVersion> Parse(const QString& text);

    // The fourth number, 0 when there is none. A running build with a revision is a canary build.
    unsigned Revision() const { return parts_.size() > 3 ? parts_[3] : 0; }
    QString ToString() const;

    friend std::strong_ordering operator<=>(const AppVersion& a, const AppVersion& b) = default;
    friend bool operator==(const AppVersion& a, const AppVersion& b) = default;

private:
    std::vector<unsigned> parts_;
};

// A document of the update check that cannot be read: not a JSON object, or a member of the
// wrong type.
class VersionDocumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The update manifest of a channel. Other members are ignored; missing ones stay empty.
struct ORCAppVersion {
    QString version;          // of the published build
    QString downloadLink;     // where the published build is downloaded
    QString minServerVersion; // carried by the manifest; no decision reads it

    // VersionDocumentError when `text` is not a JSON object or a member is not a text.
    static ORCAppVersion FromJson(const QByteArray& text);
};

// The embedded server configuration: its text in any Unicode encoding with a byte-order mark
// (UTF-16 LE as it is shipped), else UTF-8. VersionDocumentError when it is not a JSON object
// with a valid "minServerVersion".
AppVersion MinServerVersionOf(const QByteArray& resource);
