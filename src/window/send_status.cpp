/*
 * Maps export and upload progress to the status text and the send button's fill. It also maps a
 * failed upload result to the sheet's message and details, and logs the uploader errors that carry
 * their own reason. Texts are translated in the MainViewController context.
 */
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

// Returns a fraction of the button, not a percentage: progress 0.5 gives 0.15.
float preparingPercent(float progress) { return progress * exportShare; }

QString uploadText(float progress) {
    if (progress < processingFrom) {
        // Rescales so the first 0.8 of the upload reads as 0 to 100: progress 0.4 shows 50%.
        return QString::asprintf(qPrintable(text("\rUploading video... %.0f%%")),
                                 static_cast<double>(progress / processingFrom * 100));
    }
    return text("\rWaiting for Twitter to process video...");
}

// Continues after the export's share: progress 0.5 gives 0.3 + 0.25 = 0.55, and 1 gives 0.8.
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
    // Reached only for a kind value outside the enumerators listed.
    return std::nullopt;
}

std::optional<FailureText> failureText(const TwitterUploadResult& result) {
    // Checks success and cancellation first; a failed result with no transport error must carry an
    // uploader error, which is dereferenced below.
    if (result.succeeded() || result.isCancelled()) return std::nullopt;
    if (const URLError* transport = result.transportError()) {
        return FailureText{QString::fromStdString(transport->localizedDescription()),
                           result.tweetMayBePosted() ? tweetMayBePostedText() : QString()};
    }
    const TwitterUploaderError& error = *result.uploaderError();
    const std::optional<std::string> reason = failureReason(error);
    if (!reason) {
        const QString serviceMessage = QString::fromStdString(error.errorMessage());
        // Only a server error has no reason; its stage decides whether the service's message is
        // the sheet's message or its details.
        if (result.stage() == TwitterUploadResult::Stage::tweet) return FailureText{serviceMessage, {}};
        return FailureText{text("The video could not be uploaded."), serviceMessage};
    }
    systemLog("Uploading error: " + *reason);
    return FailureText{text("An error occured when trying to send this video to the server.") +
                           QLatin1Char(' ') + QString::fromStdString(*reason),
                       {}};
}

QString tweetMayBePostedText() {
    return text("The tweet may have been posted. Check the account before sending again.");
}

}  // namespace qf::send
