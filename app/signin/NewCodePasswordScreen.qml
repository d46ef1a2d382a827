import QtQuick
import Darnovi

// The route "/new_password": the new-password screen in the sign-in look; back leads to a fresh login.
NewPasswordScreen {
    objectName: "newCodePasswordScreen"
    routeName: "/new_password"
    kind: NewPasswordScreenState.CODE
}
