#pragma once
// Back on the title after a visit to the table service that ended badly (a wrong code, a full table,
// a service that went away): the reason, in the title's message box, once. On the title of a run
// opened by a friend's link: on to the lobby, once.
#include "platform/engine.h"

class Kx_MessageBox;

namespace online {

class Kx_FriendsFarewell : public platform::Component {
  public:
    Kx_MessageBox* mMessageBox = nullptr;
    platform::SceneObject* mDialogBG = nullptr;

    void start() override;
};

}  // namespace online
