#include "online/friends_farewell.h"

#include "online/table_session.h"
#include "screens/dialogs.h"

namespace online {

void Kx_FriendsFarewell::start() {
    Kx_TableSession* session = Kx_TableSession::find();
    if (!session || !mMessageBox) return;
    const std::string farewell = session->takeFarewell();
    if (farewell.empty()) return;
    if (mDialogBG) mDialogBG->setActive(true);
    mMessageBox->show(farewell);
}

}  // namespace online
