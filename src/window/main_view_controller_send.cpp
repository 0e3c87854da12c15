// The window's side of the export and the send: preparing the selection for
// the service, the send button's action, the accounts and the character
// count. Until they are built, a rated selection is not exported, no account
// is chosen (so the send rule keeps the button disabled), and the count
// shows the remaining characters of the text the window opened with.

#include "window/main_view_controller.h"

namespace qf {

void MainViewController::prepareVideoForTwitter() {}

void MainViewController::cancelCurrentExport() {}

void MainViewController::removePreparedVideo() {}

void MainViewController::tweetPressed() {}

void MainViewController::setUpTwitter() {}

void MainViewController::updateCharacterCount() {}

}  // namespace qf
