#pragma once
// 脚本组件1, the main window's hidden script unit. It is created without a script and nothing
// gives it one, so every procedure it runs gives "".

#include <QWidget>

#include "forum/forum_state.h"

namespace app {

class script_component : public QWidget, public forum::script_unit {
  public:
    explicit script_component(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("脚本组件1"));
        hide();
    }
};

}  // namespace app
