#pragma once

class QPushButton;

/// Makes Enter press the button while it has the focus, as Space does.
void clickOnEnter(QPushButton* button);
