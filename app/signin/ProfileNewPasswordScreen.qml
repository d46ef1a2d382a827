import QtQuick
import Darnovi

// The route "/settings_password": the new-password screen in the profile look; back returns to the settings.
NewPasswordScreen {
    objectName: "profileNewPasswordScreen"
    routeName: "/settings_password"
    kind: NewPasswordScreenState.PROFILE
}
