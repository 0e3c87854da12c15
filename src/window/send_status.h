#pragma once

// What a window shows of a send: the status line's text and the send
// button's fill while the export and the upload run, and the description of
// a send that failed. The export fills the button's first 30 %, the upload
// the next 50 %; from 80 % of the upload on, the service is processing the
// video.

#include <QString>

#include <optional>
#include <string>

#include "accounts/twitter_upload_result.h"

namespace qf::send {

// Export progress p (0 to 1): "\rPreparing video... <p × 100>%".
QString preparingText(float progress);
float preparingPercent(float progress);

// Upload progress p (0 to 1): the uploaded percentage (p / 0.8) below 0.8,
// then the wait for the service's processing.
QString uploadText(float progress);
float uploadPercent(float progress);

// The reason an upload failed with, for the log and the description (not
// translated); none for a server error, whose message stands alone.
std::optional<std::string> failureReason(const TwitterUploaderError& error);

// What the sheet of a failed upload says: its message, and the details
// below it (empty when the message says it all).
struct FailureText {
    QString message;
    QString details;
};

// The sheet of a failed upload; none for a cancelled upload, which shows
// nothing. The service's own message stands alone when the tweet's request
// brought it, and follows the word that the video could not be uploaded when
// one of the video's requests did. A lost answer to the tweet's request adds
// that the tweet may be online all the same. An error of the uploader other
// than the service's message writes "Uploading error: <reason>" to the
// system log.
std::optional<FailureText> failureText(const TwitterUploadResult& result);

// What a sheet adds when the tweet's request went out and its answer was lost.
QString tweetMayBePostedText();

}  // namespace qf::send
