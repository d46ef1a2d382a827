import QtQuick
import Darnovi

// The route "/password": the new-password screen in the sign-in look; back leads to a fresh login.
NewPasswordScreen {
    objectName: "recoveryNewPasswordScreen"
    routeName: "/password"
    kind: NewPasswordScreenState.RECOVERY
}
