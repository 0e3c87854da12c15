#include "window/send_status.h"

#include <QCoreApplication>

#include "platform/core/system_log.h"

namespace qf::send {
namespace {

QString text(const char* english) { return QCoreApplication::translate("MainViewController", english); }

// The export fills the button up to here; the upload from here to the end of
// its share.
constexpr float exportShare = 0.3f;
constexpr float uploadShare = 0.5f;
// From this upload progress on, the chunks are sent and the service works.
constexpr float processingFrom = 0.8f;

}  // namespace

QString preparingText(float progress) {
    return QString::asprintf(qPrintable(text("\rPreparing video... %.0f%%")),
                             static_cast<double>(progress * 100));
}

float preparingPercent(float progress) { return progress * exportShare; }

QString uploadText(float progress) {
    if (progress < processingFrom) {
        return QString::asprintf(qPrintable(text("\rUploading video... %.0f%%")),
                                 static_cast<double>(progress / processingFrom * 100));
    }
    return text("\rWaiting for Twitter to process video...");
}

float uploadPercent(float progress) { return exportShare + uploadShare * progress; }

std::optional<std::string> failureReason(const TwitterUploaderError& error) {
    switch (error.kind()) {
    case TwitterUploaderError::Kind::unableToReadFileAttributes:
        return "Unable to Read File Attributes: " + error.errorMessage();
    case TwitterUploaderError::Kind::serverError: return std::nullopt;
    case TwitterUploaderError::Kind::cancelled: return "Cancelled";
    case TwitterUploaderError::Kind::unableToReadFile: return "Unable to Read File";
    case TwitterUploaderError::Kind::unableToWriteTempFile: return "Unable to write to temp file";
    case TwitterUploaderError::Kind::unexpectedResponseFromServer: return "Unexpected response";
    }
    return std::nullopt;
}

std::optional<QString> failureDescription(const TwitterUploadResult& result) {
    if (result.succeeded() || result.isCancelled()) return std::nullopt;
    if (const URLError* transport = result.transportError()) {
        return QString::fromStdString(transport->localizedDescription());
    }
    const TwitterUploaderError& error = *result.uploaderError();
    const std::optional<std::string> reason = failureReason(error);
    if (!reason) return QString::fromStdString(error.errorMessage());
    systemLog("Uploading error: " + *reason);
    return text("An error occured when trying to send this video to the server.") + QLatin1Char(' ') +
           QString::fromStdString(*reason);
}

}  // namespace qf::send
