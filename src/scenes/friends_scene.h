#pragma once
// The friends' lobby, "FriendsScene" (online/friends_screen.h). Tappable objects, for scripts and
// tests: "FriendsClose"; the menu: "QuickCutButton", "QuickHideButton", "CreateTableButton",
// "JoinTableButton"; the mode of a new table: "CreateCutButton", "CreateHideButton", "ModeBack";
// joining: "CodeKey0" ... "CodeKeyZ" (the code's 32 characters), "CodeDelete", "JoinButton",
// "JoinBack"; the waiting room: "CopyCodeButton", "CopyLinkButton", "WaitingSeat0" ... "WaitingSeat3"
// (the player's seat, left, across, right), "StartButton", "LeaveButton", and the question on leaving
// ("QuitDialog": "QuitYes", "QuitNo").
void buildFriendsScene();
void registerFriendsScene();
