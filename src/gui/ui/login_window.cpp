/*
 * Stacks the sign-in window from top to bottom: title bar, picture, login form and a note. The
 * size is fixed, so the parts share 800 pixels: the picture takes 200 and the note 250, which
 * leaves 350 for the bar and LoginBody, whose form alone is 300 high.
 */
#include "ui/login_window.h"

#include "lib/font_manager.h"
#include "lib/func.h"
#include "ui/login_body.h"
#include "ui/top_bar.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

LoginWindow::LoginWindow()
{
    setObjectName(QStringLiteral("login_window"));
    setWindowTitle(QStringLiteral("Tevano 로그인"));
    setFixedSize(1024, 800);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_DeleteOnClose);
    // A QWidget subclass like this one paints no style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground, true);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    top_bar = new TopBar(this);
    layout->addWidget(top_bar);

    auto* title = new QLabel(this);
    title->setObjectName(QStringLiteral("title_image"));
    title->setPixmap(QPixmap(resource_path(QStringLiteral("img/loing_ti3.png"))));
    title->setAlignment(Qt::AlignCenter);
    title->setFixedHeight(200);
    layout->addWidget(title);

    login_body = new LoginBody(this);
    layout->addWidget(login_body);

    auto* note = new QLabel(QStringLiteral("- 아이디와 비밀번호를 입력해주세요.\n"
                                           "- 아이디 저장 이용시 보안에 주의해 주세요.\n"
                                           "- Tevano 계정이 없으신 경우 회원가입을 해주세요."),
                            this);
    note->setObjectName(QStringLiteral("note"));
    note->setFixedHeight(250);
    note->setFont(FontManager::get_font(12, QStringLiteral("MEDIUM")));
    layout->addWidget(note);
}
