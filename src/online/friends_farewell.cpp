#include "online/friends_farewell.h"

#include "online/table_session.h"
#include "screens/dialogs.h"

namespace online {

void Kx_FriendsFarewell::start() {
    Kx_TableSession* session = Kx_TableSession::find();
    if (!session || !mMessageBox) return;
    const std::optional<Kx_TableSession::Farewell> farewell = session->takeFarewell();
    if (!farewell) {
        // A run opened by a friend's link goes on to its table's join screen.
        if (session->followLink()) {
            session->begin();
            platform::engine().loadScene(FRIENDS_SCENE);
        }
        return;
    }
    if (mDialogBG) mDialogBG->setActive(true);
    mMessageBox->show(farewell->text, {{"code", farewell->code}});
}

}  // namespace online
