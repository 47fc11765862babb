<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU" sourcelanguage="en">
<context>
    <name>AccountPanel</name>
    <message>
        <source>Check your email and open the link on this computer.</source>
        <translation>Проверь почту и открой ссылку на этом компьютере.</translation>
    </message>
    <message>
        <source>Email</source>
        <extracomment>Tray sign-in panel: placeholder of the e-mail field</extracomment>
        <translation>Email</translation>
    </message>
    <message>
        <source>Email me a sign-in link</source>
        <translation>Прислать ссылку для входа</translation>
    </message>
    <message>
        <source>Password</source>
        <extracomment>Tray sign-in panel: placeholder of the password field</extracomment>
        <translation>Пароль</translation>
    </message>
    <message>
        <source>Sign In</source>
        <translation>Войти</translation>
    </message>
    <message>
        <source>Sign Out</source>
        <translation>Выйти</translation>
    </message>
    <message>
        <source>Sign in to VellDesk</source>
        <translation>Вход в VellDesk</translation>
    </message>
    <message>
        <source>Signed in as </source>
        <translation>Вход выполнен: </translation>
    </message>
    <message>
        <source>Signing out…</source>
        <translation>Выходим…</translation>
    </message>
    <message>
        <source>Your account</source>
        <translation>Твой аккаунт</translation>
    </message>
</context>
<context>
    <name>AccountSettingsSync</name>
    <message>
        <source>Couldn&apos;t load account settings: %1</source>
        <translation>Не удалось загрузить настройки аккаунта: %1</translation>
    </message>
    <message>
        <source>Couldn&apos;t save account settings: %1</source>
        <translation>Не удалось сохранить настройки аккаунта: %1</translation>
    </message>
</context>
<context>
    <name>AskAnythingAnswerView</name>
    <message>
        <source>Answer</source>
        <extracomment>Ask Anything panel: heading over the assistant&apos;s answer</extracomment>
        <translation>Ответ</translation>
    </message>
    <message>
        <source>Thinking...</source>
        <extracomment>Ask Anything panel: shown in place of the answer while it is awaited</extracomment>
        <translation>Думаю...</translation>
    </message>
</context>
<context>
    <name>Brain</name>
    <message>
        <source>%1 summarized · %2 not organized</source>
        <translation>%1 с саммари · %2 не организовано</translation>
    </message>
    <message>
        <source>%1 · %2 approved items</source>
        <translation>%1 · %2 подтверждено</translation>
    </message>
    <message>
        <source>About you</source>
        <translation>О вас</translation>
    </message>
    <message>
        <source>Accept</source>
        <extracomment>Brain review: help of the round button that accepts a suggestion (a verb)</extracomment>
        <translation>Принять</translation>
    </message>
    <message>
        <source>Actions</source>
        <extracomment>Brain knowledge page: section of action items</extracomment>
        <translation>Действия</translation>
    </message>
    <message>
        <source>Add recordings or materials to start building your Brain.</source>
        <translation>Добавьте записи или материалы, чтобы начать собирать Мозг.</translation>
    </message>
    <message>
        <source>Advanced</source>
        <extracomment>Brain page: title of the fold-out with export and sharing</extracomment>
        <translation>Дополнительно</translation>
    </message>
    <message>
        <source>All caught up</source>
        <translation>Всё разобрано</translation>
    </message>
    <message>
        <source>Approve</source>
        <extracomment>Brain page: button that accepts a suggested group of facts
----------
Brain page: button that accepts one suggested memory change</extracomment>
        <translation>Подтвердить</translation>
    </message>
    <message>
        <source>Approve knowledge suggestion</source>
        <translation>Подтвердить предложение знания</translation>
    </message>
    <message>
        <source>Approve memory suggestion</source>
        <translation>Подтвердить предложение памяти</translation>
    </message>
    <message>
        <source>Ask Vell using approved knowledge from %1.</source>
        <translation>Попросите Vell использовать подтвержденные знания из %1.</translation>
    </message>
    <message>
        <source>Brain</source>
        <extracomment>Brain page: page title (the knowledge base built from recordings)</extracomment>
        <translation>Мозг</translation>
    </message>
    <message>
        <source>Brains</source>
        <extracomment>Brain page: section title over the list of the user&apos;s brains</extracomment>
        <translation>Мозги</translation>
    </message>
    <message>
        <source>Choose one from Knowledge to read its page.</source>
        <translation>Выберите элемент в Знаниях, чтобы открыть страницу.</translation>
    </message>
    <message>
        <source>Citations</source>
        <extracomment>Brain knowledge page: section of the sources quoted</extracomment>
        <translation>Цитаты</translation>
    </message>
    <message>
        <source>Clear search</source>
        <translation>Очистить поиск</translation>
    </message>
    <message>
        <source>Context copied.</source>
        <translation>Контекст скопирован.</translation>
    </message>
    <message>
        <source>Copy context</source>
        <translation>Скопировать контекст</translation>
    </message>
    <message>
        <source>Correction</source>
        <extracomment>Brain review: badge of a suggested change that corrects a remembered fact</extracomment>
        <translation>Исправление</translation>
    </message>
    <message>
        <source>Couldn&apos;t load memory changes for review.</source>
        <translation>Не удалось загрузить изменения памяти на проверку.</translation>
    </message>
    <message>
        <source>Couldn&apos;t load the review queue. Try again.</source>
        <translation>Не удалось загрузить очередь проверки. Попробуйте снова.</translation>
    </message>
    <message>
        <source>Couldn&apos;t load your brain</source>
        <translation>Не удалось загрузить мозг</translation>
    </message>
    <message>
        <source>Decide what&apos;s worth remembering.</source>
        <translation>Решите, что стоит запомнить.</translation>
    </message>
    <message>
        <source>Editor</source>
        <extracomment>Brain page: role of an invited teammate who may change the brain</extracomment>
        <translation>Редактор</translation>
    </message>
    <message>
        <source>Entities</source>
        <extracomment>Brain graph: caption of the number of people, topics and projects
----------
Brain graph: side panel heading over the people, topics and projects of a source</extracomment>
        <translation>Сущности</translation>
    </message>
    <message>
        <source>Evidence: %1</source>
        <translation>Источник: %1</translation>
    </message>
    <message>
        <source>Export</source>
        <extracomment>Brain page: caption of the card that exports the brain</extracomment>
        <translation>Экспорт</translation>
    </message>
    <message>
        <source>Export notes</source>
        <translation>Экспортировать заметки</translation>
    </message>
    <message>
        <source>Export to G Brain</source>
        <translation>Экспорт в G Brain</translation>
    </message>
    <message>
        <source>Export to MemPalace</source>
        <translation>Экспорт в MemPalace</translation>
    </message>
    <message>
        <source>Export to Obsidian</source>
        <translation>Экспорт в Obsidian</translation>
    </message>
    <message>
        <source>Facts</source>
        <extracomment>Brain knowledge page: section of the facts known about the subject</extracomment>
        <translation>Факты</translation>
    </message>
    <message>
        <source>Home</source>
        <extracomment>Brain page: tab of the overview</extracomment>
        <translation>Главная</translation>
    </message>
    <message>
        <source>Ignore</source>
        <extracomment>Brain page: button that rejects a suggested group of facts
----------
Brain page: button that rejects one suggested memory change</extracomment>
        <translation>Игнорировать</translation>
    </message>
    <message>
        <source>Ignore knowledge suggestion</source>
        <translation>Игнорировать предложение знания</translation>
    </message>
    <message>
        <source>Ignore memory suggestion</source>
        <translation>Игнорировать предложение памяти</translation>
    </message>
    <message>
        <source>Invite teammate</source>
        <translation>Пригласить участника</translation>
    </message>
    <message>
        <source>Knowledge</source>
        <extracomment>Brain page: figure card, the number of approved facts
----------
Brain page: section title over the approved facts</extracomment>
        <translation>Знания</translation>
    </message>
    <message>
        <source>Knowledge suggestion</source>
        <translation>Предложение знания</translation>
    </message>
    <message>
        <source>Links</source>
        <extracomment>Brain graph: caption of the number of connections</extracomment>
        <translation>Связи</translation>
    </message>
    <message>
        <source>Map</source>
        <extracomment>Brain page: tab of the graph of what the brain knows</extracomment>
        <translation>Карта</translation>
    </message>
    <message>
        <source>Material</source>
        <extracomment>Brain: kind of a node, an added text or link (singular)</extracomment>
        <translation>Материал</translation>
    </message>
    <message>
        <source>Materials</source>
        <extracomment>Brain page: figure card of the added texts and links among the sources</extracomment>
        <translation>Материалы</translation>
    </message>
    <message>
        <source>Memory suggestions</source>
        <translation>Предложения памяти</translation>
    </message>
    <message>
        <source>Most connected</source>
        <translation>Самые связанные</translation>
    </message>
    <message>
        <source>New fact</source>
        <translation>Новый факт</translation>
    </message>
    <message>
        <source>New facts your brain isn&apos;t sure about will appear here for you to keep or discard.</source>
        <translation>Факты, в которых мозг не уверен, появятся здесь — оставить или отклонить.</translation>
    </message>
    <message>
        <source>No action items found.</source>
        <translation>Действий не найдено.</translation>
    </message>
    <message>
        <source>No approved knowledge yet. Approve suggestions first, then Vell can use them.</source>
        <translation>Пока нет подтвержденных знаний. Сначала примите предложения, и Vell сможет их использовать.</translation>
    </message>
    <message>
        <source>No approved knowledge yet. Review suggestions or add more sources.</source>
        <translation>Пока нет подтвержденных знаний. Проверьте предложения или добавьте источники.</translation>
    </message>
    <message>
        <source>No extracted facts yet.</source>
        <translation>Пока нет фактов.</translation>
    </message>
    <message>
        <source>No matching graph</source>
        <translation>Нет совпадений в графе</translation>
    </message>
    <message>
        <source>No open questions found.</source>
        <translation>Открытых вопросов не найдено.</translation>
    </message>
    <message>
        <source>No people, topics, projects or sources match the current filters.</source>
        <translation>Люди, темы, проекты и источники не совпадают с текущими фильтрами.</translation>
    </message>
    <message>
        <source>No related entities yet.</source>
        <translation>Пока нет связанных сущностей.</translation>
    </message>
    <message>
        <source>No suggestions need review.</source>
        <translation>Нет предложений на проверку.</translation>
    </message>
    <message>
        <source>No timeline events yet.</source>
        <translation>Пока нет событий.</translation>
    </message>
    <message>
        <source>Notes</source>
        <extracomment>Brain page: figure card, the number of note pages</extracomment>
        <translation>Заметки</translation>
    </message>
    <message>
        <source>Nothing mentions this yet.</source>
        <translation>Пока ничего не упоминает это.</translation>
    </message>
    <message>
        <source>Open Ask Vell</source>
        <translation>Открыть Vell</translation>
    </message>
    <message>
        <source>Open Inbox</source>
        <translation>Открыть инбокс</translation>
    </message>
    <message>
        <source>Open Wiki</source>
        <translation>Открыть вики</translation>
    </message>
    <message>
        <source>Open source</source>
        <translation>Открыть источник</translation>
    </message>
    <message>
        <source>Organization</source>
        <extracomment>Brain: kind of a node, an organisation (singular)</extracomment>
        <translation>Организация</translation>
    </message>
    <message>
        <source>Overview</source>
        <extracomment>Brain graph: heading of the side panel while no node is selected</extracomment>
        <translation>Обзор</translation>
    </message>
    <message>
        <source>People</source>
        <extracomment>Brain graph: filter chip that shows the people
----------
Brain graph: legend entry of the people&apos;s colour
----------
Brain knowledge: heading over the people</extracomment>
        <translation>Люди</translation>
    </message>
    <message>
        <source>Person</source>
        <extracomment>Brain: kind of a node, a person (singular)</extracomment>
        <translation>Человек</translation>
    </message>
    <message>
        <source>Personal</source>
        <extracomment>Brain page: name of the user&apos;s own brain when the service gives none</extracomment>
        <translation>Личный</translation>
    </message>
    <message>
        <source>Pick a person or topic</source>
        <translation>Выберите человека или тему</translation>
    </message>
    <message>
        <source>Preferences</source>
        <extracomment>Brain: title of the memory block of the user&apos;s preferences</extracomment>
        <translation>Предпочтения</translation>
    </message>
    <message>
        <source>Preparing</source>
        <extracomment>Brain page: the &quot;Use with Vell&quot; button while the knowledge is being prepared</extracomment>
        <translation>Готовлю</translation>
    </message>
    <message>
        <source>Project</source>
        <extracomment>Brain: kind of a node, a project (singular)</extracomment>
        <translation>Проект</translation>
    </message>
    <message>
        <source>Projects</source>
        <extracomment>Brain graph: filter chip that shows the projects
----------
Brain graph: legend entry of the projects&apos; colour
----------
Brain knowledge: heading over the projects</extracomment>
        <translation>Проекты</translation>
    </message>
    <message>
        <source>Questions</source>
        <extracomment>Brain knowledge page: section of open questions</extracomment>
        <translation>Вопросы</translation>
    </message>
    <message>
        <source>Recent sources</source>
        <translation>Недавние источники</translation>
    </message>
    <message>
        <source>Recording</source>
        <extracomment>Brain: kind of a node, a recording (singular noun)</extracomment>
        <translation>Запись</translation>
    </message>
    <message>
        <source>Recordings</source>
        <extracomment>Brain page: figure card of the recordings among the sources</extracomment>
        <translation>Записи</translation>
    </message>
    <message>
        <source>Recurring topics</source>
        <translation>Повторяющиеся темы</translation>
    </message>
    <message>
        <source>Reject</source>
        <extracomment>Brain review: help of the round button that rejects a suggestion (a verb)</extracomment>
        <translation>Отклонить</translation>
    </message>
    <message>
        <source>Related</source>
        <extracomment>Brain graph: side panel heading over the nodes connected to the selected one
----------
Brain knowledge page: section of related subjects</extracomment>
        <translation>Связанные</translation>
    </message>
    <message>
        <source>Replaces: %1</source>
        <translation>Заменяет: %1</translation>
    </message>
    <message>
        <source>Retry</source>
        <extracomment>A button: loads the Brain again after it failed to load.</extracomment>
        <translation>Повторить</translation>
    </message>
    <message>
        <source>Review</source>
        <extracomment>Brain review: page title of the queue of suggested memory changes</extracomment>
        <translation>На проверку</translation>
    </message>
    <message>
        <source>Review suggestions</source>
        <translation>Проверить предложения</translation>
    </message>
    <message>
        <source>Saved sources, approved knowledge, and what Vell can use to help you.</source>
        <translation>Сохраненные источники, подтвержденные знания и то, что Vell может использовать.</translation>
    </message>
    <message>
        <source>Search graph</source>
        <translation>Поиск по графу</translation>
    </message>
    <message>
        <source>Share</source>
        <extracomment>Brain page: title of the card that invites a teammate to the brain
----------
Brain page: button that sends the invitation (a verb)</extracomment>
        <translation>Поделиться</translation>
    </message>
    <message>
        <source>Sharing</source>
        <extracomment>Brain page: the invite button while the invitation is sent</extracomment>
        <translation>Открываю</translation>
    </message>
    <message>
        <source>Sources</source>
        <extracomment>Brain graph: check box that shows the sources on the graph
----------
Brain page: figure card, the number of sources (recordings and materials)
----------
Brain page: section title over the recordings and materials it learns from</extracomment>
        <translation>Источники</translation>
    </message>
    <message>
        <source>Suggestions</source>
        <extracomment>Brain page: figure card, the number of suggested facts awaiting review</extracomment>
        <translation>Предложения</translation>
    </message>
    <message>
        <source>That action didn&apos;t go through. Try again.</source>
        <translation>Действие не выполнилось. Попробуйте снова.</translation>
    </message>
    <message>
        <source>That review action didn&apos;t go through.</source>
        <translation>Действие проверки не выполнилось.</translation>
    </message>
    <message>
        <source>Timeline</source>
        <extracomment>Brain knowledge page: section of dated events</extracomment>
        <translation>Хронология</translation>
    </message>
    <message>
        <source>Topic</source>
        <extracomment>Brain: kind of a node, a topic (singular)</extracomment>
        <translation>Тема</translation>
    </message>
    <message>
        <source>Topics</source>
        <extracomment>Brain graph: filter chip that shows the topics
----------
Brain graph: legend entry of the topics&apos; colour
----------
Brain graph: caption of the number of topics
----------
Brain knowledge: heading over the topics</extracomment>
        <translation>Темы</translation>
    </message>
    <message>
        <source>Use</source>
        <extracomment>Brain page: small caption over the card&apos;s title &quot;Use with Vell&quot;</extracomment>
        <translation>Использовать</translation>
    </message>
    <message>
        <source>Use with Vell</source>
        <translation>Использовать с Vell</translation>
    </message>
    <message>
        <source>Vell found possible knowledge for this Brain. Approve only what should guide future answers.</source>
        <translation>Vell нашел возможные знания для этого Мозга. Подтверждайте только то, что должно влиять на будущие ответы.</translation>
    </message>
    <message>
        <source>Viewer</source>
        <extracomment>Brain page: role of an invited teammate who may only read</extracomment>
        <translation>Читатель</translation>
    </message>
    <message>
        <source>What Vell will see</source>
        <translation>Что увидит Vell</translation>
    </message>
    <message>
        <source>Your brain is empty</source>
        <translation>Ваш мозг пуст</translation>
    </message>
    <message>
        <source>approved items</source>
        <translation>подтверждено</translation>
    </message>
    <message>
        <source>knowledge pages</source>
        <translation>страницы знаний</translation>
    </message>
    <message>
        <source>material</source>
        <extracomment>Brain: kind of a source, in lower case inside a line (added text or a link)</extracomment>
        <translation>материал</translation>
    </message>
    <message>
        <source>need review</source>
        <translation>нужно проверить</translation>
    </message>
    <message>
        <source>recording</source>
        <extracomment>Brain: kind of a source, in lower case inside a line (a recording)</extracomment>
        <translation>запись</translation>
    </message>
    <message>
        <source>recordings and materials</source>
        <translation>записи и материалы</translation>
    </message>
    <message>
        <source>replaces: %1</source>
        <translation>заменяет: %1</translation>
    </message>
    <message>
        <source>teammate@example.com</source>
        <extracomment>Brain page: placeholder of the invitee&apos;s e-mail field; keep it an e-mail address</extracomment>
        <translation>kollega@example.com</translation>
    </message>
    <message numerus="yes">
        <source>%n recordings</source>
        <translation>
            <numerusform>%n запись</numerusform>
            <numerusform>%n записи</numerusform>
            <numerusform>%n записей</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n recording</source>
        <translation>
            <numerusform>%n запись</numerusform>
            <numerusform>%n записи</numerusform>
            <numerusform>%n записей</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n materials</source>
        <translation>
            <numerusform>%n материал</numerusform>
            <numerusform>%n материала</numerusform>
            <numerusform>%n материалов</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n material</source>
        <translation>
            <numerusform>%n материал</numerusform>
            <numerusform>%n материала</numerusform>
            <numerusform>%n материалов</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n entities · %1</source>
        <translation>
            <numerusform>%n сущность · %1</numerusform>
            <numerusform>%n сущности · %1</numerusform>
            <numerusform>%n сущностей · %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n entity · %1</source>
        <translation>
            <numerusform>%n сущность · %1</numerusform>
            <numerusform>%n сущности · %1</numerusform>
            <numerusform>%n сущностей · %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 · %n mentions</source>
        <translation>
            <numerusform>%1 · %n упоминание</numerusform>
            <numerusform>%1 · %n упоминания</numerusform>
            <numerusform>%1 · %n упоминаний</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 · %n mention</source>
        <translation>
            <numerusform>%1 · %n упоминание</numerusform>
            <numerusform>%1 · %n упоминания</numerusform>
            <numerusform>%1 · %n упоминаний</numerusform>
        </translation>
    </message>
    <message>
        <source> entities · </source>
        <extracomment>Brain graph summary, after the number of entities: &quot;12 entities · 3 sources · 40 links&quot;</extracomment>
        <translation> сущн. · </translation>
    </message>
    <message>
        <source> sources · </source>
        <extracomment>Brain graph summary, after the number of sources</extracomment>
        <translation> источн. · </translation>
    </message>
    <message>
        <source> links</source>
        <extracomment>Brain graph summary, after the number of links</extracomment>
        <translation> связей</translation>
    </message>
</context>
<context>
    <name>BrainGraphView</name>
    <message>
        <source>Shared %1+</source>
        <extracomment>The shared-count field; %1 is the number the user picks.</extracomment>
        <translation>%1+ общих</translation>
    </message>
</context>
<context>
    <name>CitationDisplay</name>
    <message>
        <source>Recording</source>
        <extracomment>Assistant chat: name of a cited recording that has no title (a noun)</extracomment>
        <translation>Запись</translation>
    </message>
</context>
<context>
    <name>CompanionText</name>
    <message>
        <source>just now</source>
        <translation>только что</translation>
    </message>
    <message numerus="yes">
        <source>%n day ago</source>
        <translation>
            <numerusform>%n дн. назад</numerusform>
            <numerusform>%n дн. назад</numerusform>
            <numerusform>%n дн. назад</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n days ago</source>
        <translation>
            <numerusform>%n дн. назад</numerusform>
            <numerusform>%n дн. назад</numerusform>
            <numerusform>%n дн. назад</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n hr. ago</source>
        <translation>
            <numerusform>%n ч назад</numerusform>
            <numerusform>%n ч назад</numerusform>
            <numerusform>%n ч назад</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n min. ago</source>
        <translation>
            <numerusform>%n мин. назад</numerusform>
            <numerusform>%n мин. назад</numerusform>
            <numerusform>%n мин. назад</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n mo. ago</source>
        <translation>
            <numerusform>%n мес. назад</numerusform>
            <numerusform>%n мес. назад</numerusform>
            <numerusform>%n мес. назад</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n sec. ago</source>
        <translation>
            <numerusform>%n сек. назад</numerusform>
            <numerusform>%n сек. назад</numerusform>
            <numerusform>%n сек. назад</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n wk. ago</source>
        <translation>
            <numerusform>%n нед. назад</numerusform>
            <numerusform>%n нед. назад</numerusform>
            <numerusform>%n нед. назад</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n yr. ago</source>
        <translation>
            <numerusform>%n г. назад</numerusform>
            <numerusform>%n г. назад</numerusform>
            <numerusform>%n л. назад</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>CompanionView</name>
    <message>
        <source>Approval needed: </source>
        <translation>Нужно подтверждение: </translation>
    </message>
    <message>
        <source>Ask</source>
        <extracomment>Assistant chat: button that sends the question (a verb)</extracomment>
        <translation>Спросить</translation>
    </message>
    <message>
        <source>Ask Vell</source>
        <translation>Спроси Vell</translation>
    </message>
    <message>
        <source>Ask Vell to search, remember, plan, or act...</source>
        <translation>Попросите Vell искать, помнить, планировать или действовать...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <extracomment>Assistant chat: button of the delete question that keeps the conversation
----------
Assistant chat: rename sheet, button that closes it without a change</extracomment>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Delete</source>
        <extracomment>Assistant chat: button of the delete question that deletes the conversation
----------
Assistant chat: context-menu command that deletes a conversation</extracomment>
        <translation>Удалить</translation>
    </message>
    <message>
        <source>Delete thread?</source>
        <translation>Удалить диалог?</translation>
    </message>
    <message>
        <source>Dictate your message</source>
        <translation>Продиктовать сообщение</translation>
    </message>
    <message>
        <source>Find what I promised this week.</source>
        <translation>Найди, что я обещал на этой неделе.</translation>
    </message>
    <message>
        <source>Hide threads</source>
        <translation>Скрыть диалоги</translation>
    </message>
    <message>
        <source>Message to Vell</source>
        <translation>Сообщение для Vell</translation>
    </message>
    <message>
        <source>New Vell thread</source>
        <translation>Новый диалог Vell</translation>
    </message>
    <message>
        <source>New thread</source>
        <translation>Новый диалог</translation>
    </message>
    <message>
        <source>No threads yet</source>
        <translation>Диалогов пока нет</translation>
    </message>
    <message>
        <source>Now</source>
        <extracomment>Assistant chat: time of the answer being written</extracomment>
        <translation>Сейчас</translation>
    </message>
    <message>
        <source>Open the source I need to continue this task.</source>
        <translation>Открой источник, который нужен, чтобы продолжить эту задачу.</translation>
    </message>
    <message>
        <source>Read answers aloud: off</source>
        <translation>Озвучивать ответы: выкл</translation>
    </message>
    <message>
        <source>Read answers aloud: on</source>
        <translation>Озвучивать ответы: вкл</translation>
    </message>
    <message>
        <source>Remember that I prefer short weekly launch updates.</source>
        <translation>Запомни, что я предпочитаю короткие еженедельные апдейты по запуску.</translation>
    </message>
    <message>
        <source>Rename thread</source>
        <translation>Переименовать диалог</translation>
    </message>
    <message>
        <source>Rename…</source>
        <extracomment>Assistant chat: context-menu command that renames a conversation</extracomment>
        <translation>Переименовать…</translation>
    </message>
    <message>
        <source>Save</source>
        <extracomment>Assistant chat: rename sheet, button that saves the new title</extracomment>
        <translation>Сохранить</translation>
    </message>
    <message>
        <source>Search, remember, plan, or act across your Inbox.</source>
        <translation>Искать, помнить, планировать или действовать по Инбоксу.</translation>
    </message>
    <message>
        <source>Searching Inbox...</source>
        <translation>Ищем по Инбоксу...</translation>
    </message>
    <message>
        <source>Show threads</source>
        <translation>Показать диалоги</translation>
    </message>
    <message>
        <source>Stop</source>
        <extracomment>Assistant chat: button that stops the answer being written</extracomment>
        <translation>Стоп</translation>
    </message>
    <message>
        <source>Summarize my last meeting and suggest next steps.</source>
        <translation>Сделай сводку последней встречи и предложи следующие шаги.</translation>
    </message>
    <message>
        <source>This removes “%1” from Vell.</source>
        <translation>Диалог «%1» будет удален из Vell.</translation>
    </message>
    <message>
        <source>Thread</source>
        <extracomment>Assistant chat: followed by &quot; · &quot; and a date, the title of an untitled conversation</extracomment>
        <translation>Диалог</translation>
    </message>
    <message>
        <source>Thread name</source>
        <translation>Название диалога</translation>
    </message>
    <message>
        <source>What should Vell do?</source>
        <translation>Что Vell должен сделать?</translation>
    </message>
    <message>
        <source>You</source>
        <extracomment>Assistant chat: name over the user&apos;s own messages</extracomment>
        <translation>Ты</translation>
    </message>
</context>
<context>
    <name>DesktopDictation</name>
    <message>
        <source>The desktop did not take the dictation shortcut (Super+F9), so the key does nothing for now. VellDesk binds it again as soon as the desktop&apos;s shortcut service is back.</source>
        <translation>Рабочий стол не принял сочетание клавиш для диктовки (Super+F9), поэтому пока клавиша ничего не делает. VellDesk назначит его снова, как только служба сочетаний клавиш рабочего стола вернётся.</translation>
    </message>
</context>
<context>
    <name>Dictation</name>
    <message>
        <source>Add</source>
        <extracomment>Dictionary: button that adds the typed word</extracomment>
        <translation>Добавить</translation>
    </message>
    <message>
        <source>Add words dictation often misspells — names, acronyms, technical terms.</source>
        <translation>Добавь слова, которые диктовка часто путает: имена, аббревиатуры, термины.</translation>
    </message>
    <message>
        <source>Auto-corrects to replacement</source>
        <translation>Автоматически заменяет</translation>
    </message>
    <message>
        <source>BIAS</source>
        <extracomment>Dictionary: badge of a word the recognition is nudged towards
----------
Dictionary: legend badge of a word the recognition is nudged towards</extracomment>
        <translation>СЛОВО</translation>
    </message>
    <message>
        <source>Cancel</source>
        <extracomment>Dictation history: button of the clear-all question that keeps the history</extracomment>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Clear All</source>
        <translation>Очистить все</translation>
    </message>
    <message>
        <source>Clear all dictations?</source>
        <translation>Очистить все диктовки?</translation>
    </message>
    <message>
        <source>Copy to clipboard</source>
        <translation>Скопировать в буфер</translation>
    </message>
    <message>
        <source>Delete</source>
        <extracomment>Dictation history: help of the button that deletes one dictation</extracomment>
        <translation>Удалить</translation>
    </message>
    <message>
        <source>Dictation History</source>
        <translation>История диктовки</translation>
    </message>
    <message>
        <source>Dictionary</source>
        <extracomment>Dictionary page: page title (the user&apos;s own words for dictation)</extracomment>
        <translation>Словарь</translation>
    </message>
    <message>
        <source>Each entry biases the recognizer toward your spelling. Add an optional replacement to also auto-correct a known misspelling after transcription.</source>
        <translation>Каждая запись подсказывает распознавателю нужное написание. Добавь замену, чтобы автоматически исправлять известную ошибку после распознавания.</translation>
    </message>
    <message>
        <source>Leave the right field empty to add a vocabulary booster only.</source>
        <translation>Оставь правое поле пустым, если нужна только подсказка для распознавания.</translation>
    </message>
    <message>
        <source>No Dictations Yet</source>
        <translation>Пока нет диктовок</translation>
    </message>
    <message>
        <source>No Results</source>
        <translation>Ничего не найдено</translation>
    </message>
    <message>
        <source>No Words Yet</source>
        <translation>Пока нет слов</translation>
    </message>
    <message>
        <source>No dictations match your search.</source>
        <translation>По этому запросу диктовок нет.</translation>
    </message>
    <message>
        <source>No words match your search.</source>
        <translation>По этому запросу слов нет.</translation>
    </message>
    <message>
        <source>Press your dictation hotkey to start. Your transcriptions will appear here.</source>
        <translation>Нажми клавишу диктовки, чтобы начать. Расшифровки появятся здесь.</translation>
    </message>
    <message>
        <source>REPLACE</source>
        <extracomment>Dictionary: badge of a word that is replaced by another as it is dictated
----------
Dictionary: legend badge of a word that is replaced as it is dictated</extracomment>
        <translation>ЗАМЕНА</translation>
    </message>
    <message>
        <source>Remove word</source>
        <translation>Удалить слово</translation>
    </message>
    <message>
        <source>Replace with... (optional)</source>
        <translation>Заменять на... (необязательно)</translation>
    </message>
    <message>
        <source>Search dictations...</source>
        <translation>Искать в диктовках...</translation>
    </message>
    <message>
        <source>Search dictionary...</source>
        <translation>Искать в словаре...</translation>
    </message>
    <message>
        <source>The dictation history file could not be read. It was kept as %1.</source>
        <translation>Не удалось прочитать файл истории диктовок. Он сохранён как %1.</translation>
    </message>
    <message>
        <source>The dictionary file could not be read. It was kept as %1.</source>
        <translation>Не удалось прочитать файл словаря. Он сохранён как %1.</translation>
    </message>
    <message>
        <source>Today</source>
        <extracomment>Dictation history: heading of the dictations made today</extracomment>
        <translation>Сегодня</translation>
    </message>
    <message>
        <source>Word boosts recognition</source>
        <translation>Помогает распознаванию</translation>
    </message>
    <message>
        <source>Word or phrase...</source>
        <translation>Слово или фраза...</translation>
    </message>
    <message>
        <source>Yesterday</source>
        <extracomment>Dictation history: heading of the dictations made yesterday</extracomment>
        <translation>Вчера</translation>
    </message>
    <message>
        <source>day streak</source>
        <translation>дней подряд</translation>
    </message>
    <message>
        <source>total words</source>
        <translation>всего слов</translation>
    </message>
    <message>
        <source>wpm</source>
        <extracomment>Dictation history: caption of a figure, words per minute (abbreviation)</extracomment>
        <translation>слов/мин</translation>
    </message>
    <message numerus="yes">
        <source>%n dictation</source>
        <translation>
            <numerusform>Диктовок: %n</numerusform>
            <numerusform>Диктовок: %n</numerusform>
            <numerusform>Диктовок: %n</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n dictations</source>
        <translation>
            <numerusform>Диктовок: %n</numerusform>
            <numerusform>Диктовок: %n</numerusform>
            <numerusform>Диктовок: %n</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>This deletes all %n dictations from this computer and from your account. This cannot be undone.</source>
        <translation>
            <numerusform>Все диктовки (%n) будут удалены с этого компьютера и из аккаунта. Это нельзя отменить.</numerusform>
            <numerusform>Все диктовки (%n) будут удалены с этого компьютера и из аккаунта. Это нельзя отменить.</numerusform>
            <numerusform>Все диктовки (%n) будут удалены с этого компьютера и из аккаунта. Это нельзя отменить.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n entries — long vocabulary lists can confuse the recognizer and slow language detection. Keep entries focused on words that genuinely get misheard.</source>
        <translation>
            <numerusform>%n запись — длинные словари могут путать распознаватель и замедлять определение языка. Оставляй только слова, которые действительно часто слышатся неверно.</numerusform>
            <numerusform>%n записи — длинные словари могут путать распознаватель и замедлять определение языка. Оставляй только слова, которые действительно часто слышатся неверно.</numerusform>
            <numerusform>%n записей — длинные словари могут путать распознаватель и замедлять определение языка. Оставляй только слова, которые действительно часто слышатся неверно.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>This deletes %n dictation from this computer and from your account. This cannot be undone.</source>
        <translation>
            <numerusform>Диктовка (%n) будет удалена с этого компьютера и из аккаунта. Это нельзя отменить.</numerusform>
            <numerusform>Диктовка (%n) будет удалена с этого компьютера и из аккаунта. Это нельзя отменить.</numerusform>
            <numerusform>Диктовка (%n) будет удалена с этого компьютера и из аккаунта. Это нельзя отменить.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>DictationHotkey</name>
    <message>
        <source>Alt (Left)</source>
        <translation>Alt слева</translation>
    </message>
    <message>
        <source>Alt (Right)</source>
        <translation>Alt справа</translation>
    </message>
    <message>
        <source>Control + Alt</source>
        <translation>Control + Alt</translation>
    </message>
    <message>
        <source>Ctrl+Alt</source>
        <extracomment>Short name of the Ctrl and Alt keys held together, on a key cap</extracomment>
        <translation>Ctrl+Alt</translation>
    </message>
    <message>
        <source>Fn</source>
        <extracomment>Short name of the Fn key on a key cap</extracomment>
        <translation>Fn</translation>
    </message>
    <message>
        <source>Fn (Globe)</source>
        <translation>Fn (Глобус)</translation>
    </message>
    <message>
        <source>Left Alt</source>
        <translation>Левый Alt</translation>
    </message>
    <message>
        <source>Right Alt</source>
        <translation>Правый Alt</translation>
    </message>
    <message>
        <source>Right Super</source>
        <translation>Правый Super</translation>
    </message>
    <message>
        <source>Super (Right)</source>
        <translation>Super справа</translation>
    </message>
</context>
<context>
    <name>DictationManager</name>
    <message>
        <source>The last dictation was not finished when VellDesk closed.</source>
        <translation>Последняя диктовка не завершилась до закрытия VellDesk.</translation>
    </message>
</context>
<context>
    <name>DictationManagerInsertion</name>
    <message>
        <source>We couldn&apos;t insert the dictated text into the current app. A recovery copy was kept on this computer.</source>
        <translation>Не удалось вставить продиктованный текст в текущее приложение. Резервная копия сохранена на этом компьютере.</translation>
    </message>
</context>
<context>
    <name>DictationManagerStart</name>
    <message>
        <source>Microphone permission denied: the sound server has no default input. Choose an input in the sound settings (PulseAudio or PipeWire) and try again.</source>
        <translation>Нет доступа к микрофону: у звукового сервера нет входа по умолчанию. Выбери вход в настройках звука (PulseAudio или PipeWire) и попробуй снова.</translation>
    </message>
</context>
<context>
    <name>DictationOverlayView</name>
    <message>
        <source>Dictation Error</source>
        <translation>Ошибка диктовки</translation>
    </message>
    <message>
        <source>Hands-free</source>
        <extracomment>Dictation pill: badge while dictation runs without the key held</extracomment>
        <translation>Режим без рук</translation>
    </message>
    <message>
        <source>VellDesk tests system audio again after a restart - restart it once the sound settings are changed. System audio is recorded from the default output&apos;s monitor source (PulseAudio or PipeWire): choose an output that has one.</source>
        <translation>После перезапуска VellDesk снова проверит системный звук - перезапусти его, когда изменишь настройки звука. Системный звук записывается с источника-монитора выхода по умолчанию (PulseAudio или PipeWire): выбери выход, у которого он есть.</translation>
    </message>
</context>
<context>
    <name>DictationPanels</name>
    <message>
        <source>Dictation Error</source>
        <translation>Ошибка диктовки</translation>
    </message>
    <message>
        <source>Dictation</source>
        <extracomment>Title of a desktop notification about dictation (the feature&apos;s name)</extracomment>
        <translation>Диктовка</translation>
    </message>
</context>
<context>
    <name>DictationTexts</name>
    <message>
        <source>A recovery copy was kept on this computer.</source>
        <translation>Резервная копия сохранена на этом компьютере.</translation>
    </message>
    <message>
        <source>Authentication with the transcription service failed. Please try again.</source>
        <translation>Не удалось авторизоваться в сервисе распознавания речи. Попробуй ещё раз.</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <extracomment>Dictation state: connecting to the transcription service</extracomment>
        <translation>Подключаемся...</translation>
    </message>
    <message>
        <source>Dictation model %1 is not supported.</source>
        <translation>Модель диктовки %1 не поддерживается.</translation>
    </message>
    <message>
        <source>Dictation quota exceeded. Please try again later.</source>
        <translation>Лимит диктовки исчерпан. Попробуй позже.</translation>
    </message>
    <message>
        <source>Dictation service is busy. Please wait a moment and try again.</source>
        <translation>Сервис диктовки перегружен. Подожди немного и попробуй ещё раз.</translation>
    </message>
    <message>
        <source>Dictation session time limit reached. Please start a new session.</source>
        <translation>Время сессии диктовки закончилось. Начни новую сессию.</translation>
    </message>
    <message>
        <source>Hold the hotkey and speak clearly to dictate.</source>
        <translation>Удерживай клавишу диктовки и говори чётко.</translation>
    </message>
    <message>
        <source>Inserting...</source>
        <extracomment>Dictation state: typing the text into the focused application</extracomment>
        <translation>Вставляем...</translation>
    </message>
    <message>
        <source>Listening...</source>
        <extracomment>Dictation state: recording what the user says</extracomment>
        <translation>Слушаем...</translation>
    </message>
    <message>
        <source>Live transcription was interrupted. Try again.</source>
        <translation>Потоковое распознавание прервалось. Попробуй ещё раз.</translation>
    </message>
    <message>
        <source>Processing...</source>
        <extracomment>Dictation state: turning the speech into text</extracomment>
        <translation>Обрабатываем...</translation>
    </message>
    <message>
        <source>Ready</source>
        <extracomment>Dictation state: idle, waiting for the key</extracomment>
        <translation>Готово</translation>
    </message>
    <message>
        <source>The transcription service returned an error. Please try again.</source>
        <translation>Сервис распознавания речи вернул ошибку. Попробуй ещё раз.</translation>
    </message>
    <message>
        <source>Transcription error: %1</source>
        <translation>Ошибка распознавания речи: %1</translation>
    </message>
    <message>
        <source>The words are on the History page and in %1.</source>
        <translation>Слова есть на странице «История» и в папке %1.</translation>
    </message>
    <message>
        <source>Dictation stopped because another key was pressed while the dictation key was held.</source>
        <translation>Диктовка остановлена: пока удерживалась клавиша диктовки, была нажата другая клавиша.</translation>
    </message>
    <message>
        <source>The cleanup of the dictated text failed: %1</source>
        <translation>Очистка продиктованного текста не удалась: %1</translation>
    </message>
    <message>
        <source>The text could not be pasted: the keyboard layout has no Latin letters, which the paste shortcut needs. Add a Latin layout, such as English, to paste dictated text.</source>
        <translation>Не удалось вставить текст: в раскладке клавиатуры нет латинских букв, а они нужны для сочетания вставки. Добавь латинскую раскладку, например английскую, чтобы вставлять продиктованный текст.</translation>
    </message>
    <message>
        <source>The last dictation is still being finished. Try again in a moment.</source>
        <translation>Предыдущая диктовка ещё обрабатывается. Попробуй ещё раз чуть позже.</translation>
    </message>
    <message>
        <source>Dictation is unavailable while a recording is running.</source>
        <translation>Диктовка недоступна, пока идёт запись.</translation>
    </message>
</context>
<context>
    <name>IdentityAndVoiceModel</name>
    <message>
        <source> and </source>
        <translation> и </translation>
    </message>
    <message>
        <source>Add %1 to enable sharing.</source>
        <translation>Добавь %1, чтобы включить шаринг.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <extracomment>Settings, voice-sharing question: button that leaves sharing off</extracomment>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Could not load identity settings.</source>
        <translation>Не удалось загрузить настройки профиля.</translation>
    </message>
    <message>
        <source>Could not save your name.</source>
        <translation>Не удалось сохранить имя.</translation>
    </message>
    <message>
        <source>Could not turn off voice sharing.</source>
        <translation>Не удалось выключить шаринг голоса.</translation>
    </message>
    <message>
        <source>Could not turn on voice sharing.</source>
        <translation>Не удалось включить шаринг голоса.</translation>
    </message>
    <message>
        <source>Off. Other users will not see your name in their recordings.</source>
        <translation>Выключено. Другие пользователи не увидят твоё имя в своих записях.</translation>
    </message>
    <message>
        <source>On.</source>
        <extracomment>Settings, voice sharing: its state when it is switched on</extracomment>
        <translation>Включено.</translation>
    </message>
    <message>
        <source>Other VellDesk users will see &quot;%1&quot; in their recordings when your voice is detected. We share your name and a voice fingerprint only — never your audio or transcripts. You can turn this off any time.</source>
        <translation>Другие пользователи VellDesk увидят «%1» в своих записях, когда распознают твой голос. Мы передаём только имя и голосовой отпечаток — никогда аудио или расшифровки. Это можно отключить в любой момент.</translation>
    </message>
    <message>
        <source>Share</source>
        <extracomment>Settings, voice-sharing question: button that switches sharing on</extracomment>
        <translation>Поделиться</translation>
    </message>
    <message>
        <source>Share your voice in VellDesk?</source>
        <translation>Поделиться голосом в VellDesk?</translation>
    </message>
    <message>
        <source>Sharing is not available for this account yet.</source>
        <translation>Шаринг пока недоступен для этого аккаунта.</translation>
    </message>
    <message>
        <source>Visible to others as %1.</source>
        <translation>Видно другим как %1.</translation>
    </message>
    <message>
        <source>a first and last name</source>
        <translation>имя и фамилию</translation>
    </message>
    <message>
        <source>an enrolled voice sample</source>
        <translation>образец голоса</translation>
    </message>
    <message>
        <source>your name</source>
        <translation>твоё имя</translation>
    </message>
</context>
<context>
    <name>IdentityAndVoiceSection</name>
    <message>
        <source>First name</source>
        <translation>Имя</translation>
    </message>
    <message>
        <source>Identity &amp; Voice</source>
        <translation>Удостоверение и голос</translation>
    </message>
    <message>
        <source>Last name</source>
        <translation>Фамилия</translation>
    </message>
    <message>
        <source>Saving…</source>
        <extracomment>Settings, identity: shown while the names are saved</extracomment>
        <translation>Сохранение…</translation>
    </message>
    <message>
        <source>Share my voice in the VellDesk directory</source>
        <translation>Поделиться голосом в справочнике VellDesk</translation>
    </message>
    <message>
        <source>Your name and voiceprint are private until you turn on sharing. We never share audio or transcripts.</source>
        <translation>Твоё имя и голосовой слепок остаются приватными, пока ты не включишь шаринг. Мы никогда не передаём аудио и расшифровки.</translation>
    </message>
</context>
<context>
    <name>Inbox</name>
    <message>
        <source>Loading...</source>
        <extracomment>Inbox: what a screen reader says of the spinner while the list or an item loads</extracomment>
        <translation>Загрузка...</translation>
    </message>
    <message>
        <source>%1 has no audio that can be played. Choose an audio or video file.</source>
        <translation>В файле %1 нет звука, который можно воспроизвести. Выбери аудио- или видеофайл.</translation>
    </message>
    <message>
        <source>%1 is empty. Choose a file with something in it.</source>
        <translation>Файл %1 пуст. Выбери файл с содержимым.</translation>
    </message>
    <message>
        <source>%1 of %2 sent</source>
        <translation>Отправлено %1 из %2</translation>
    </message>
    <message>
        <source>Add to Inbox</source>
        <translation>Добавить в Инбокс</translation>
    </message>
    <message>
        <source>Added %1 to Inbox.</source>
        <translation>%1 добавлен в Инбокс.</translation>
    </message>
    <message>
        <source>Added %1 to Inbox. Transcription has started.</source>
        <translation>%1 добавлен в Инбокс. Расшифровка началась.</translation>
    </message>
    <message>
        <source>Agent thread</source>
        <translation>Агентский диалог</translation>
    </message>
    <message>
        <source>All</source>
        <extracomment>Inbox: filter segment that shows every kind of entry</extracomment>
        <translation>Все</translation>
    </message>
    <message>
        <source>Archived</source>
        <extracomment>Inbox row: status of an archived entry</extracomment>
        <translation>Архив</translation>
    </message>
    <message>
        <source>Ask Vell</source>
        <translation>Спросить Vell</translation>
    </message>
    <message>
        <source>Ask Vell</source>
        <comment>the filter of assistant threads</comment>
        <translation>Vell</translation>
    </message>
    <message>
        <source>Ask Vell to search, remember, plan, or act.</source>
        <translation>Попросите Vell искать, помнить, планировать или действовать.</translation>
    </message>
    <message>
        <source>Audio ready</source>
        <translation>Аудио готово</translation>
    </message>
    <message>
        <source>Audio, video, PDF, DOCX, TXT</source>
        <translation>Аудио, видео, PDF, DOCX, TXT</translation>
    </message>
    <message>
        <source>Building the summary...</source>
        <translation>Готовим сводку...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <extracomment>Inbox: button of the delete question that keeps the conversation</extracomment>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Couldn&apos;t read this automatically. Share the file again or paste the text.</source>
        <translation>Не удалось прочитать автоматически. Поделитесь файлом снова или вставьте текст.</translation>
    </message>
    <message>
        <source>Create Audio</source>
        <translation>Создать аудио</translation>
    </message>
    <message>
        <source>Created</source>
        <extracomment>Inbox item: label of the date the material was added</extracomment>
        <translation>Создано</translation>
    </message>
    <message>
        <source>Creating Audio</source>
        <translation>Создаем аудио</translation>
    </message>
    <message>
        <source>Creating summary audio...</source>
        <translation>Создаем аудио сводки...</translation>
    </message>
    <message>
        <source>Delete</source>
        <extracomment>Inbox: button of the delete question that deletes the conversation
----------
Inbox item: help and accessible name of the button that deletes the material</extracomment>
        <translation>Удалить</translation>
    </message>
    <message>
        <source>Delete this item?</source>
        <translation>Удалить этот материал?</translation>
    </message>
    <message>
        <source>Dismiss</source>
        <extracomment>Inbox: accessible name of the button that closes a message line</extracomment>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>Drop one file at a time.</source>
        <translation>Перетащите один файл за раз.</translation>
    </message>
    <message>
        <source>Failed</source>
        <extracomment>Inbox row: status of an entry whose processing failed</extracomment>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Inbox</source>
        <extracomment>Inbox: page title (the list of everything recorded or added)</extracomment>
        <translation>Инбокс</translation>
    </message>
    <message>
        <source>Inbox Is Empty</source>
        <translation>Инбокс пуст</translation>
    </message>
    <message>
        <source>Item unavailable</source>
        <translation>Материал недоступен</translation>
    </message>
    <message>
        <source>Key moments</source>
        <translation>Ключевые моменты</translation>
    </message>
    <message>
        <source>Key points</source>
        <translation>Главное</translation>
    </message>
    <message>
        <source>Link added to Inbox.</source>
        <translation>Ссылка добавлена в Инбокс.</translation>
    </message>
    <message>
        <source>Link, note, or long text</source>
        <translation>Ссылка, заметка или длинный текст</translation>
    </message>
    <message>
        <source>Loading Audio</source>
        <translation>Загружаем аудио</translation>
    </message>
    <message>
        <source>Loading audio...</source>
        <translation>Загружаем аудио...</translation>
    </message>
    <message>
        <source>Material</source>
        <extracomment>Inbox row: kind of the entry, an added text or link (a noun)</extracomment>
        <translation>Материал</translation>
    </message>
    <message>
        <source>Materials</source>
        <extracomment>Inbox: filter segment that shows added texts and links only</extracomment>
        <translation>Материалы</translation>
    </message>
    <message>
        <source>Microphone and system audio</source>
        <translation>Микрофон и звук компьютера</translation>
    </message>
    <message>
        <source>More</source>
        <extracomment>Empty inbox: button that opens a menu of further ways to add</extracomment>
        <translation>Ещё</translation>
    </message>
    <message>
        <source>Needs Input</source>
        <translation>Нужен ввод</translation>
    </message>
    <message>
        <source>New inbox item</source>
        <translation>Новый объект в Инбоксе</translation>
    </message>
    <message>
        <source>No Materials Yet</source>
        <translation>Материалов пока нет</translation>
    </message>
    <message>
        <source>No Recordings Yet</source>
        <translation>Записей пока нет</translation>
    </message>
    <message>
        <source>No Vell Threads Yet</source>
        <translation>Диалогов Vell пока нет</translation>
    </message>
    <message>
        <source>No summary yet.</source>
        <translation>Сводки пока нет.</translation>
    </message>
    <message>
        <source>Original Material</source>
        <translation>Исходный материал</translation>
    </message>
    <message>
        <source>Original text is not available in this item yet.</source>
        <translation>Исходный текст этого материала пока недоступен.</translation>
    </message>
    <message>
        <source>Paste</source>
        <extracomment>Inbox: tile that adds a pasted link or text (a verb)</extracomment>
        <translation>Вставить</translation>
    </message>
    <message>
        <source>Paste Link or Text</source>
        <translation>Вставить ссылку или текст</translation>
    </message>
    <message>
        <source>Paste a link, note, transcript, or any text...</source>
        <translation>Вставьте ссылку, заметку, транскрипт или любой текст...</translation>
    </message>
    <message>
        <source>Paste link or text</source>
        <translation>Вставить ссылку или текст</translation>
    </message>
    <message>
        <source>Paste text or a link to continue.</source>
        <translation>Вставьте текст или ссылку, чтобы продолжить.</translation>
    </message>
    <message>
        <source>Play Audio</source>
        <translation>Воспроизвести аудио</translation>
    </message>
    <message>
        <source>Preparing %1...</source>
        <translation>Готовим %1...</translation>
    </message>
    <message>
        <source>Processing</source>
        <extracomment>Inbox row: status of an entry the service is still working on</extracomment>
        <translation>В работе</translation>
    </message>
    <message>
        <source>Reading the source material...</source>
        <translation>Читаем исходный материал...</translation>
    </message>
    <message>
        <source>Record</source>
        <extracomment>Empty inbox: button that starts a new recording (a verb)</extracomment>
        <translation>Записать</translation>
    </message>
    <message>
        <source>Record Now</source>
        <translation>Записать сейчас</translation>
    </message>
    <message>
        <source>Record now or import audio/video.</source>
        <translation>Запишите сейчас или импортируйте аудио/видео.</translation>
    </message>
    <message>
        <source>Record, upload a file, paste a link or text, or ask Vell to work.</source>
        <translation>Запишите, загрузите файл, вставьте ссылку или текст, или попросите Vell выполнить задачу.</translation>
    </message>
    <message>
        <source>Record, upload a file, paste a link, or ask Vell to work.</source>
        <translation>Запишите, загрузите файл, вставьте ссылку или попросите Vell выполнить задачу.</translation>
    </message>
    <message>
        <source>Recording</source>
        <extracomment>Inbox row: kind of the entry, a recording (a noun)</extracomment>
        <translation>Запись</translation>
    </message>
    <message>
        <source>Recordings</source>
        <extracomment>Inbox: filter segment that shows recordings only</extracomment>
        <translation>Записи</translation>
    </message>
    <message>
        <source>Recordings, materials, and Vell agent threads in one place</source>
        <translation>Записи, материалы и агентские диалоги Vell в одном месте</translation>
    </message>
    <message>
        <source>Recordings, materials, and Vell agent threads in this folder</source>
        <translation>Записи, материалы и агентские диалоги Vell в этой папке</translation>
    </message>
    <message>
        <source>Reference</source>
        <extracomment>Inbox item: label of the material&apos;s reference (where it came from)</extracomment>
        <translation>Ссылка-источник</translation>
    </message>
    <message>
        <source>Save Link</source>
        <translation>Сохранить ссылку</translation>
    </message>
    <message>
        <source>Save Text</source>
        <translation>Сохранить текст</translation>
    </message>
    <message>
        <source>Search, remember, plan, or act</source>
        <translation>Искать, помнить, планировать или действовать</translation>
    </message>
    <message>
        <source>Source</source>
        <extracomment>Inbox: accessible name of the filter by kind of entry</extracomment>
        <translation>Источник</translation>
    </message>
    <message>
        <source>Stop Audio</source>
        <translation>Остановить аудио</translation>
    </message>
    <message>
        <source>Summary</source>
        <extracomment>Inbox item: heading over the material&apos;s summary</extracomment>
        <translation>Сводка</translation>
    </message>
    <message>
        <source>Summary audio generation failed.</source>
        <translation>Не удалось создать аудио сводки.</translation>
    </message>
    <message>
        <source>Supported files</source>
        <translation>Поддерживаемые файлы</translation>
    </message>
    <message>
        <source>Text added to Inbox.</source>
        <translation>Текст добавлен в Инбокс.</translation>
    </message>
    <message>
        <source>The file %1 couldn&apos;t be read.</source>
        <translation>Не удалось прочитать файл %1.</translation>
    </message>
    <message>
        <source>The item and its summary are deleted for good. This cannot be undone.</source>
        <translation>Материал и его сводка будут удалены навсегда. Это действие нельзя отменить.</translation>
    </message>
    <message>
        <source>Topics</source>
        <extracomment>Inbox item: heading over the material&apos;s topics</extracomment>
        <translation>Темы</translation>
    </message>
    <message>
        <source>Try Audio Again</source>
        <translation>Повторить аудио</translation>
    </message>
    <message>
        <source>URL</source>
        <extracomment>Inbox item: label of the material&apos;s web address</extracomment>
        <translation>URL</translation>
    </message>
    <message>
        <source>Untitled</source>
        <extracomment>Inbox item: title of a material that has none</extracomment>
        <translation>Без названия</translation>
    </message>
    <message>
        <source>Untitled Material</source>
        <translation>Материал без названия</translation>
    </message>
    <message>
        <source>Untitled Recording</source>
        <translation>Запись без названия</translation>
    </message>
    <message>
        <source>Upload</source>
        <extracomment>Empty inbox: button that imports an audio file (a verb)</extracomment>
        <translation>Загрузить</translation>
    </message>
    <message>
        <source>Upload File</source>
        <translation>Загрузить файл</translation>
    </message>
    <message>
        <source>Upload a file or paste a link/text.</source>
        <translation>Загрузите файл или вставьте ссылку/текст.</translation>
    </message>
    <message>
        <source>Upload status</source>
        <translation>Статус загрузки</translation>
    </message>
    <message>
        <source>Uploading %1...</source>
        <translation>Загружаем %1...</translation>
    </message>
    <message>
        <source>Vell</source>
        <extracomment>Inbox row: kind of the entry, a conversation with the assistant Vell (its name)</extracomment>
        <translation>Vell</translation>
    </message>
    <message>
        <source>Wait for the current Inbox action to finish.</source>
        <translation>Дождитесь завершения текущего действия в Инбоксе.</translation>
    </message>
    <message>
        <source>This Folder Is Empty</source>
        <translation>Папка пуста</translation>
    </message>
</context>
<context>
    <name>LanguagePickerView</name>
    <message>
        <source>Arabic</source>
        <extracomment>Dictation language choice: the Arabic language</extracomment>
        <translation>Арабский</translation>
    </message>
    <message>
        <source>Dutch</source>
        <extracomment>Dictation language choice: the Dutch language</extracomment>
        <translation>Нидерландский</translation>
    </message>
    <message>
        <source>English</source>
        <extracomment>Dictation language choice: the English language</extracomment>
        <translation>Английский</translation>
    </message>
    <message>
        <source>French</source>
        <extracomment>Dictation language choice: the French language</extracomment>
        <translation>Французский</translation>
    </message>
    <message>
        <source>German</source>
        <extracomment>Dictation language choice: the German language</extracomment>
        <translation>Немецкий</translation>
    </message>
    <message>
        <source>Hindi</source>
        <extracomment>Dictation language choice: the Hindi language</extracomment>
        <translation>Хинди</translation>
    </message>
    <message>
        <source>Italian</source>
        <extracomment>Dictation language choice: the Italian language</extracomment>
        <translation>Итальянский</translation>
    </message>
    <message>
        <source>Japanese</source>
        <extracomment>Dictation language choice: the Japanese language</extracomment>
        <translation>Японский</translation>
    </message>
    <message>
        <source>Korean</source>
        <extracomment>Dictation language choice: the Korean language</extracomment>
        <translation>Корейский</translation>
    </message>
    <message>
        <source>Polish</source>
        <extracomment>Dictation language choice: the Polish language</extracomment>
        <translation>Польский</translation>
    </message>
    <message>
        <source>Portuguese</source>
        <extracomment>Dictation language choice: the Portuguese language</extracomment>
        <translation>Португальский</translation>
    </message>
    <message>
        <source>Russian</source>
        <extracomment>Dictation language choice: the Russian language</extracomment>
        <translation>Русский</translation>
    </message>
    <message>
        <source>Spanish</source>
        <extracomment>Dictation language choice: the Spanish language</extracomment>
        <translation>Испанский</translation>
    </message>
    <message>
        <source>Turkish</source>
        <extracomment>Dictation language choice: the Turkish language</extracomment>
        <translation>Турецкий</translation>
    </message>
    <message>
        <source>Ukrainian</source>
        <extracomment>Dictation language choice: the Ukrainian language</extracomment>
        <translation>Украинский</translation>
    </message>
</context>
<context>
    <name>Launch</name>
    <message>
        <source>VellDesk could not open the link</source>
        <translation>VellDesk не удалось открыть ссылку</translation>
    </message>
    <message>
        <source>The link is too long to open. Open it again from the e-mail, or ask for a new sign-in link.</source>
        <translation>Ссылка слишком длинная, её нельзя открыть. Открой её снова из письма или запроси новую ссылку для входа.</translation>
    </message>
    <message>
        <source>VellDesk is running but does not answer. Quit it and try again.</source>
        <translation>VellDesk запущен, но не отвечает. Закрой его и попробуй снова.</translation>
    </message>
</context>
<context>
    <name>Library</name>
    <message>
        <source>Audio is stored on this computer while server processing finishes.</source>
        <translation>Аудио сохранено на этом компьютере, пока сервер завершает обработку.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <extracomment>Recording page: button of the delete question that keeps the recording</extracomment>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Clear search</source>
        <translation>Очистить поиск</translation>
    </message>
    <message>
        <source>Copied</source>
        <extracomment>Recording page: the share button&apos;s text after the link was copied
----------
Recording page: a copy button&apos;s text after it copied</extracomment>
        <translation>Скопировано</translation>
    </message>
    <message>
        <source>Copied!</source>
        <extracomment>Recording page: help of the copy-summary button after it copied
----------
Recording page: help of the copy-transcript button after it copied</extracomment>
        <translation>Скопировано</translation>
    </message>
    <message>
        <source>Copy Summary</source>
        <translation>Скопировать сводку</translation>
    </message>
    <message>
        <source>Copy Transcript</source>
        <translation>Скопировать расшифровку</translation>
    </message>
    <message>
        <source>Copy transcript</source>
        <translation>Скопировать расшифровку</translation>
    </message>
    <message>
        <source>Couldn’t Load Recording</source>
        <translation>Не удалось загрузить запись</translation>
    </message>
    <message>
        <source>Create Audio</source>
        <translation>Создать аудио</translation>
    </message>
    <message>
        <source>Create a web share link</source>
        <translation>Создать ссылку для просмотра</translation>
    </message>
    <message>
        <source>Creating Audio</source>
        <translation>Создаем аудио</translation>
    </message>
    <message>
        <source>Creating summary audio...</source>
        <translation>Создаем аудио сводки...</translation>
    </message>
    <message>
        <source>Delete Permanently</source>
        <translation>Удалить навсегда</translation>
    </message>
    <message>
        <source>Delete this recording permanently?</source>
        <translation>Удалить запись навсегда?</translation>
    </message>
    <message>
        <source>Dismiss recording detail message</source>
        <translation>Закрыть сообщение записи</translation>
    </message>
    <message>
        <source>Double-click to rename</source>
        <translation>Двойной клик для переименования</translation>
    </message>
    <message>
        <source>Everything</source>
        <extracomment>Search page: scope that searches recordings and everything added</extracomment>
        <translation>Всё</translation>
    </message>
    <message>
        <source>Export</source>
        <extracomment>Recording page: toolbar button that exports the recording</extracomment>
        <translation>Экспорт</translation>
    </message>
    <message>
        <source>Export Markdown (.md)</source>
        <translation>Экспорт Markdown (.md)</translation>
    </message>
    <message>
        <source>Export Plain Text (.txt)</source>
        <translation>Экспорт TXT (.txt)</translation>
    </message>
    <message>
        <source>Export Recording</source>
        <translation>Экспортировать запись</translation>
    </message>
    <message>
        <source>Export Subtitles (.srt)</source>
        <translation>Экспорт субтитров (.srt)</translation>
    </message>
    <message>
        <source>Generate Summary</source>
        <translation>Сгенерировать сводку</translation>
    </message>
    <message>
        <source>Generating Summary</source>
        <translation>Генерируем сводку</translation>
    </message>
    <message>
        <source>Generating summary...</source>
        <translation>Генерируем сводку...</translation>
    </message>
    <message>
        <source>Key Points</source>
        <translation>Ключевые пункты</translation>
    </message>
    <message>
        <source>Loading Audio</source>
        <translation>Загружаем аудио</translation>
    </message>
    <message>
        <source>Loading...</source>
        <extracomment>Recording page: shown while the recording loads</extracomment>
        <translation>Загрузка...</translation>
    </message>
    <message>
        <source>Move this recording to trash?</source>
        <translation>Переместить запись в корзину?</translation>
    </message>
    <message>
        <source>Move to Folder</source>
        <translation>Переместить в папку</translation>
    </message>
    <message>
        <source>Move to Trash</source>
        <translation>Переместить в корзину</translation>
    </message>
    <message>
        <source>No Results</source>
        <translation>Ничего не найдено</translation>
    </message>
    <message>
        <source>No transcript yet.</source>
        <translation>Расшифровки пока нет.</translation>
    </message>
    <message>
        <source>Open in Browser</source>
        <translation>Открыть в браузере</translation>
    </message>
    <message>
        <source>People</source>
        <extracomment>Recording page: heading over the chips of the people the summary mentions
----------
Copied summary text: label before the list of people mentioned</extracomment>
        <translation>Люди</translation>
    </message>
    <message>
        <source>Play Audio</source>
        <translation>Воспроизвести аудио</translation>
    </message>
    <message>
        <source>Preparing transcript...</source>
        <translation>Подготавливаем расшифровку...</translation>
    </message>
    <message>
        <source>Recording Not Found</source>
        <translation>Запись не найдена</translation>
    </message>
    <message>
        <source>Recordings</source>
        <extracomment>Search page: scope that searches the recordings only</extracomment>
        <translation>Записи</translation>
    </message>
    <message>
        <source>Remove from Folder</source>
        <translation>Убрать из папки</translation>
    </message>
    <message>
        <source>Restore Recording</source>
        <translation>Восстановить запись</translation>
    </message>
    <message>
        <source>Saving summary...</source>
        <translation>Сохраняем сводку...</translation>
    </message>
    <message>
        <source>Search</source>
        <extracomment>Search page: button that runs the search (a verb)</extracomment>
        <translation>Поиск</translation>
    </message>
    <message>
        <source>Search Everything</source>
        <translation>Поиск по всему</translation>
    </message>
    <message>
        <source>Search Failed</source>
        <translation>Поиск не удался</translation>
    </message>
    <message>
        <source>Search Your Recordings</source>
        <translation>Поиск по записям</translation>
    </message>
    <message>
        <source>Search across all your recording transcripts.</source>
        <translation>Ищи по всем расшифровкам записей.</translation>
    </message>
    <message>
        <source>Search across recordings and everything you&apos;ve added.</source>
        <translation>Ищите по записям и всему, что вы добавили.</translation>
    </message>
    <message>
        <source>Search recordings...</source>
        <translation>Искать в записях...</translation>
    </message>
    <message>
        <source>Searching...</source>
        <extracomment>Search page: shown while the search runs</extracomment>
        <translation>Ищем...</translation>
    </message>
    <message>
        <source>Send by E-mail</source>
        <translation>Отправить по почте</translation>
    </message>
    <message>
        <source>Share</source>
        <extracomment>Recording page: toolbar button that copies a share link</extracomment>
        <translation>Поделиться</translation>
    </message>
    <message>
        <source>Sign in again to sync this recording.</source>
        <translation>Войди снова, чтобы синхронизировать эту запись.</translation>
    </message>
    <message>
        <source>Speaker</source>
        <extracomment>The label of a transcript paragraph whose speaker has no name.</extracomment>
        <translation>Говорящий</translation>
    </message>
    <message>
        <source>Starting summary generation...</source>
        <translation>Запускаем генерацию сводки...</translation>
    </message>
    <message>
        <source>Stop Audio</source>
        <translation>Остановить аудио</translation>
    </message>
    <message>
        <source>Summary</source>
        <extracomment>Recording page: heading over the recording&apos;s summary</extracomment>
        <translation>Сводка</translation>
    </message>
    <message>
        <source>Summary audio generation failed.</source>
        <translation>Не удалось создать аудио сводки.</translation>
    </message>
    <message>
        <source>Summary generation failed.</source>
        <translation>Не удалось сгенерировать сводку.</translation>
    </message>
    <message>
        <source>Summary generation is queued.</source>
        <translation>Генерация сводки в очереди.</translation>
    </message>
    <message>
        <source>Summary is not ready yet.</source>
        <translation>Сводка еще не готова.</translation>
    </message>
    <message>
        <source>The export could not be saved.</source>
        <translation>Не удалось сохранить экспорт.</translation>
    </message>
    <message>
        <source>This action cannot be undone.</source>
        <translation>Это действие нельзя отменить.</translation>
    </message>
    <message>
        <source>This recording is stored on this computer and will sync when the connection is available.</source>
        <translation>Эта запись сохранена на этом компьютере и синхронизируется, когда соединение будет доступно.</translation>
    </message>
    <message>
        <source>This recording needs attention before it can sync.</source>
        <translation>Эта запись требует внимания перед синхронизацией.</translation>
    </message>
    <message>
        <source>Title</source>
        <extracomment>Recording page: placeholder of the field that renames the recording</extracomment>
        <translation>Название</translation>
    </message>
    <message>
        <source>Topics</source>
        <extracomment>Recording page: heading over the chips of the summary&apos;s topics
----------
Copied summary text: label before the list of topics</extracomment>
        <translation>Темы</translation>
    </message>
    <message>
        <source>Transcript</source>
        <extracomment>Recording page: heading over the transcript
----------
Recording page: accessible name of the transcript list</extracomment>
        <translation>Расшифровка</translation>
    </message>
    <message>
        <source>Transcript is processing and will appear here automatically.</source>
        <translation>Расшифровка готовится и появится здесь автоматически.</translation>
    </message>
    <message>
        <source>Try Again</source>
        <translation>Повторить</translation>
    </message>
    <message>
        <source>Try Audio Again</source>
        <translation>Повторить аудио</translation>
    </message>
    <message>
        <source>Unable to load this recording.</source>
        <translation>Не удалось загрузить эту запись.</translation>
    </message>
    <message>
        <source>Untitled</source>
        <extracomment>Recording page: title of a recording that has none
----------
Search results: title of a recording that has none</extracomment>
        <translation>Без названия</translation>
    </message>
    <message>
        <source>You can restore it later from Trash.</source>
        <translation>Позже запись можно восстановить из корзины.</translation>
    </message>
    <message>
        <source>This recording is stored on this computer and will sync once VellDesk can finish saving it. Make sure the disk has free space.</source>
        <translation>Эта запись хранится на этом компьютере и синхронизируется, как только VellDesk сможет её сохранить. Проверьте, что на диске есть свободное место.</translation>
    </message>
    <message numerus="yes">
        <source>%n recording moved to Trash.</source>
        <translation>
            <numerusform>%n запись перемещена в корзину.</numerusform>
            <numerusform>%n записи перемещены в корзину.</numerusform>
            <numerusform>%n записей перемещено в корзину.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n recordings moved to Trash.</source>
        <translation>
            <numerusform>%n запись перемещена в корзину.</numerusform>
            <numerusform>%n записи перемещены в корзину.</numerusform>
            <numerusform>%n записей перемещено в корзину.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n recording restored.</source>
        <translation>
            <numerusform>%n запись восстановлена.</numerusform>
            <numerusform>%n записи восстановлены.</numerusform>
            <numerusform>%n записей восстановлено.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n recordings restored.</source>
        <translation>
            <numerusform>%n запись восстановлена.</numerusform>
            <numerusform>%n записи восстановлены.</numerusform>
            <numerusform>%n записей восстановлено.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n recording deleted.</source>
        <translation>
            <numerusform>%n запись удалена.</numerusform>
            <numerusform>%n записи удалены.</numerusform>
            <numerusform>%n записей удалено.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n recordings deleted.</source>
        <translation>
            <numerusform>%n запись удалена.</numerusform>
            <numerusform>%n записи удалены.</numerusform>
            <numerusform>%n записей удалено.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>LiveRecordingView</name>
    <message>
        <source>Audio is being buffered</source>
        <translation>Аудио сохраняется локально</translation>
    </message>
    <message>
        <source>Audio is recording locally. Transcript will be generated when you stop.</source>
        <translation>Аудио записывается локально. Расшифровка появится после остановки.</translation>
    </message>
    <message>
        <source>Discard</source>
        <extracomment>Live recording: button that throws the recording away</extracomment>
        <translation>Не сохранять</translation>
    </message>
    <message>
        <source>Live transcription unavailable</source>
        <translation>Живая расшифровка недоступна</translation>
    </message>
    <message>
        <source>Mic + System</source>
        <translation>Микрофон + система</translation>
    </message>
    <message>
        <source>Microphone</source>
        <extracomment>Live recording: the audio source, the microphone only</extracomment>
        <translation>Микрофон</translation>
    </message>
    <message>
        <source>Pause</source>
        <extracomment>Live recording: button that pauses the recording</extracomment>
        <translation>Пауза</translation>
    </message>
    <message>
        <source>Reconnecting…</source>
        <extracomment>Live recording: banner while the transcription connection is restored</extracomment>
        <translation>Переподключение…</translation>
    </message>
    <message>
        <source>Recording mic and system audio (2 channels)</source>
        <translation>Записывается микрофон и системный звук (2 канала)</translation>
    </message>
    <message>
        <source>Resume</source>
        <extracomment>Live recording: button that resumes a paused recording</extracomment>
        <translation>Продолжить</translation>
    </message>
    <message>
        <source>Starting System Audio</source>
        <translation>Подключаем системный звук</translation>
    </message>
    <message>
        <source>Stop</source>
        <extracomment>A button: ends the recording that runs.</extracomment>
        <translation>Остановить</translation>
    </message>
    <message>
        <source>System Audio</source>
        <translation>Системный звук</translation>
    </message>
    <message>
        <source>System Audio Issue</source>
        <translation>Проблема с системным звуком</translation>
    </message>
    <message>
        <source>Waiting for the system-audio tap to start.</source>
        <translation>Ждем запуска записи системного звука.</translation>
    </message>
    <message>
        <source>Microphone is recording. System audio capture is degraded; check the default output&apos;s monitor source in the sound settings.</source>
        <translation>Микрофон записывается. Запись системного звука нарушена; проверь источник-монитор выхода по умолчанию в настройках звука.</translation>
    </message>
</context>
<context>
    <name>LiveTranscript</name>
    <message>
        <source>Speaker</source>
        <extracomment>Live transcript: name of a speaker nobody has named</extracomment>
        <translation>Говорящий</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>%1 GB</source>
        <translation>%1 ГБ</translation>
    </message>
    <message>
        <source>%1 MB</source>
        <translation>%1 МБ</translation>
    </message>
    <message>
        <source>%1 Recordings Selected</source>
        <translation>Выбрано записей: %1</translation>
    </message>
    <message>
        <source>%1 kB</source>
        <translation>%1 КБ</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 из %2</translation>
    </message>
    <message>
        <source>Brain</source>
        <extracomment>Sidebar: section of the knowledge base
----------
Main window: title of the brain&apos;s review page</extracomment>
        <translation>Мозг</translation>
    </message>
    <message>
        <source>Cancel</source>
        <extracomment>Recording error alert: button that closes it
----------
Folder dialog: button that closes it without a change
----------
Delete-folder question: button that keeps the folder
----------
Dictation error alert: button that closes it</extracomment>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Check your email</source>
        <translation>Проверь email</translation>
    </message>
    <message>
        <source>Choose a recording to view its details.</source>
        <translation>Выбери запись, чтобы открыть детали.</translation>
    </message>
    <message>
        <source>Confirm Password</source>
        <translation>Повтори пароль</translation>
    </message>
    <message>
        <source>Create</source>
        <extracomment>Folder dialog: button that creates the folder</extracomment>
        <translation>Создать</translation>
    </message>
    <message>
        <source>Create Account</source>
        <translation>Создать аккаунт</translation>
    </message>
    <message>
        <source>Delete Folder</source>
        <translation>Удалить папку</translation>
    </message>
    <message>
        <source>Delete Permanently</source>
        <translation>Удалить навсегда</translation>
    </message>
    <message>
        <source>Delete “%1”?</source>
        <translation>Удалить «%1»?</translation>
    </message>
    <message>
        <source>Deleted recordings appear here until you permanently remove them.</source>
        <translation>Удаленные записи остаются здесь, пока ты не удалишь их навсегда.</translation>
    </message>
    <message>
        <source>Deleting %1 of %2 recordings...</source>
        <translation>Удаляем записи: %1 из %2...</translation>
    </message>
    <message>
        <source>Deleting %1 recordings...</source>
        <translation>Удаляем записи: %1...</translation>
    </message>
    <message>
        <source>Dictation</source>
        <extracomment>Sidebar: heading of the dictation group</extracomment>
        <translation>Диктовка</translation>
    </message>
    <message>
        <source>Dictation Error</source>
        <translation>Ошибка диктовки</translation>
    </message>
    <message>
        <source>Dictation could not continue.</source>
        <translation>Диктовка не может продолжаться.</translation>
    </message>
    <message>
        <source>Dictionary</source>
        <extracomment>Sidebar: section of the dictation dictionary</extracomment>
        <translation>Словарь</translation>
    </message>
    <message>
        <source>Email</source>
        <extracomment>Sign-in screen: placeholder of the e-mail field</extracomment>
        <translation>Email</translation>
    </message>
    <message>
        <source>Finalizing transcript...</source>
        <translation>Завершаем расшифровку...</translation>
    </message>
    <message>
        <source>Folder</source>
        <extracomment>Sidebar: a folder of recordings, before it has a name</extracomment>
        <translation>Папка</translation>
    </message>
    <message>
        <source>Folder name</source>
        <translation>Название папки</translation>
    </message>
    <message>
        <source>Forgot password?</source>
        <translation>Забыли пароль?</translation>
    </message>
    <message>
        <source>History</source>
        <extracomment>Sidebar: section of the dictation history</extracomment>
        <translation>История</translation>
    </message>
    <message>
        <source>I agree to VellDesk&apos;s legal terms.</source>
        <translation>Я принимаю юридические условия VellDesk.</translation>
    </message>
    <message>
        <source>If this email is registered, we sent a password reset link.</source>
        <translation>Если этот email зарегистрирован, мы отправили ссылку для сброса пароля.</translation>
    </message>
    <message>
        <source>Import Audio File</source>
        <translation>Импорт аудиофайла</translation>
    </message>
    <message>
        <source>Import Error</source>
        <translation>Ошибка импорта</translation>
    </message>
    <message>
        <source>Importing</source>
        <extracomment>Import banner: followed by the file&apos;s name and &quot;...&quot;</extracomment>
        <translation>Импортируем</translation>
    </message>
    <message>
        <source>Inbox</source>
        <extracomment>Sidebar: section of everything recorded or added
----------
Main window: title of the inbox filtered to recordings
----------
Main window: title of the inbox filtered to materials
----------
Main window: title of the inbox filtered to Vell conversations</extracomment>
        <translation>Инбокс</translation>
    </message>
    <message>
        <source>Inbox items stay in Inbox. Only the folder is removed.</source>
        <translation>Объекты останутся в Инбоксе. Удалится только папка.</translation>
    </message>
    <message>
        <source>Loading...</source>
        <extracomment>Main window: shown while the account loads</extracomment>
        <translation>Загрузка...</translation>
    </message>
    <message>
        <source>Login</source>
        <extracomment>Sign-in screen: tab of signing in with e-mail and password</extracomment>
        <translation>Вход</translation>
    </message>
    <message>
        <source>Login</source>
        <comment>the button that signs in</comment>
        <translation>Войти</translation>
    </message>
    <message>
        <source>Magic Link</source>
        <translation>Ссылка на email</translation>
    </message>
    <message>
        <source>Meeting</source>
        <extracomment>Saved recording: its type, a meeting</extracomment>
        <translation>Встреча</translation>
    </message>
    <message>
        <source>Move %1 selected recording into this folder</source>
        <translation>Переместить выбранные записи (%1) в эту папку</translation>
    </message>
    <message>
        <source>Move %1 selected recordings into this folder</source>
        <translation>Переместить выбранные записи (%1) в эту папку</translation>
    </message>
    <message>
        <source>Move to Trash</source>
        <translation>Переместить в корзину</translation>
    </message>
    <message>
        <source>Moving %1 recordings to Trash...</source>
        <translation>Перемещаем записи в корзину: %1...</translation>
    </message>
    <message>
        <source>Moving %1 recordings...</source>
        <translation>Перемещаем записи: %1...</translation>
    </message>
    <message>
        <source>New Folder</source>
        <translation>Новая папка</translation>
    </message>
    <message>
        <source>New Recording</source>
        <translation>Новая запись</translation>
    </message>
    <message>
        <source>No Recordings</source>
        <translation>Нет записей</translation>
    </message>
    <message>
        <source>Not Available Yet</source>
        <translation>Пока недоступно</translation>
    </message>
    <message>
        <source>Note</source>
        <extracomment>Saved recording: its type, a spoken note</extracomment>
        <translation>Заметка</translation>
    </message>
    <message>
        <source>OK</source>
        <extracomment>Recording error alert: button that closes it
----------
Dictation error alert: button that closes it
----------
Import error alert: button that closes it</extracomment>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Open Microphone Settings</source>
        <translation>Открыть настройки микрофона</translation>
    </message>
    <message>
        <source>Open system settings</source>
        <translation>Открыть системные настройки</translation>
    </message>
    <message>
        <source>Password</source>
        <extracomment>Sign-in screen: placeholder of the password field</extracomment>
        <translation>Пароль</translation>
    </message>
    <message>
        <source>Passwords don&apos;t match</source>
        <translation>Пароли не совпадают</translation>
    </message>
    <message>
        <source>Privacy Policy</source>
        <translation>Политика конфиденциальности</translation>
    </message>
    <message>
        <source>Recording Error</source>
        <translation>Ошибка записи</translation>
    </message>
    <message>
        <source>Recording Folders</source>
        <translation>Папки записей</translation>
    </message>
    <message>
        <source>Reflection</source>
        <extracomment>Saved recording: its type, a personal reflection</extracomment>
        <translation>Рефлексия</translation>
    </message>
    <message>
        <source>Register</source>
        <extracomment>Sign-in screen: tab of creating an account</extracomment>
        <translation>Регистрация</translation>
    </message>
    <message>
        <source>Rename</source>
        <extracomment>Folder dialog: button that renames the folder</extracomment>
        <translation>Переименовать</translation>
    </message>
    <message>
        <source>Rename Folder</source>
        <translation>Переименовать папку</translation>
    </message>
    <message>
        <source>Rename…</source>
        <extracomment>Sidebar: context-menu command that renames a folder</extracomment>
        <translation>Переименовать…</translation>
    </message>
    <message>
        <source>Restore</source>
        <extracomment>Several recordings selected in the trash: button that takes them out of it</extracomment>
        <translation>Восстановить</translation>
    </message>
    <message>
        <source>Restore them or delete them permanently.</source>
        <translation>Восстанови их или удали навсегда.</translation>
    </message>
    <message>
        <source>Restoring %1 recordings...</source>
        <translation>Восстанавливаем записи: %1...</translation>
    </message>
    <message>
        <source>Saving transcript...</source>
        <translation>Сохраняем расшифровку...</translation>
    </message>
    <message>
        <source>Search</source>
        <extracomment>Sidebar: section of the search page</extracomment>
        <translation>Поиск</translation>
    </message>
    <message>
        <source>Select a Recording</source>
        <translation>Выбери запись</translation>
    </message>
    <message>
        <source>Send Magic Link</source>
        <translation>Отправить ссылку</translation>
    </message>
    <message>
        <source>Send again</source>
        <translation>Отправить ещё раз</translation>
    </message>
    <message>
        <source>Settings</source>
        <extracomment>Sidebar: section of the settings</extracomment>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Show Sidebar</source>
        <extracomment>Recording list header: button that shows the sidebar folded away in a narrow window</extracomment>
        <translation>Показать боковую панель</translation>
    </message>
    <message>
        <source>Start a recording to see it here.</source>
        <translation>Начни запись, чтобы она появилась здесь.</translation>
    </message>
    <message>
        <source>Terms of Service</source>
        <translation>Условия сервиса</translation>
    </message>
    <message>
        <source>The recording could not continue.</source>
        <translation>Запись не может продолжаться.</translation>
    </message>
    <message>
        <source>This page is not part of this build.</source>
        <translation>Этой страницы нет в этой сборке.</translation>
    </message>
    <message>
        <source>Tools</source>
        <extracomment>Sidebar: heading of the tools group</extracomment>
        <translation>Инструменты</translation>
    </message>
    <message>
        <source>Trash</source>
        <extracomment>Sidebar: section of the deleted recordings</extracomment>
        <translation>Корзина</translation>
    </message>
    <message>
        <source>Trash is Empty</source>
        <translation>Корзина пуста</translation>
    </message>
    <message>
        <source>Use the context menu to move them into folders, or the header button to send them to trash.</source>
        <translation>Перемести записи в папку через контекстное меню или отправь в корзину кнопкой в заголовке.</translation>
    </message>
    <message>
        <source>We couldn&apos;t transcribe that audio file right now. Please try again in a moment.</source>
        <translation>Не удалось расшифровать этот аудиофайл сейчас. Попробуй еще раз через минуту.</translation>
    </message>
    <message>
        <source>We sent a sign-in link to %1</source>
        <translation>Мы отправили ссылку для входа на %1</translation>
    </message>
    <message>
        <source>Workspace</source>
        <extracomment>Main window: title while no sidebar section is chosen</extracomment>
        <translation>Рабочее</translation>
    </message>
    <message>
        <source>YOUR SECOND BRAIN</source>
        <translation>ТВОЙ ВТОРОЙ МОЗГ</translation>
    </message>
    <message>
        <source>Your session ended. Please sign in again.</source>
        <translation>Твоя сессия закончилась. Войди снова.</translation>
    </message>
    <message numerus="yes">
        <source>At least %n characters</source>
        <translation>
            <numerusform>Минимум %n символ</numerusform>
            <numerusform>Минимум %n символа</numerusform>
            <numerusform>Минимум %n символов</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n bytes</source>
        <translation>
            <numerusform>%n байт</numerusform>
            <numerusform>%n байта</numerusform>
            <numerusform>%n байт</numerusform>
        </translation>
    </message>
    <message>
        <source>Invalid credentials</source>
        <translation>Неверный email или пароль</translation>
    </message>
</context>
<context>
    <name>McpClientGuide</name>
    <message>
        <source>Open Customize -&gt; Connectors and click the + button, paste the URL, then approve the request on %1 when prompted.</source>
        <translation>Открой Customize -&gt; Connectors, нажми +, вставь URL и подтверди запрос на %1.</translation>
    </message>
    <message>
        <source>Open Connectors in %1</source>
        <translation>Открыть Connectors в %1</translation>
    </message>
    <message>
        <source>Add this server to .cursor/mcp.json in your project root or to global Cursor MCP settings. Cursor starts the OAuth flow on first use.</source>
        <translation>Добавь этот сервер в .cursor/mcp.json в корне проекта или в глобальные MCP-настройки Cursor. OAuth начнётся при первом использовании.</translation>
    </message>
    <message>
        <source>Open ChatGPT -&gt; Settings -&gt; Connectors. Enable Developer Mode, add an MCP server, and paste the URL.</source>
        <translation>Открой ChatGPT -&gt; Settings -&gt; Connectors. Включи Developer Mode, добавь MCP-сервер и вставь URL.</translation>
    </message>
    <message>
        <source>Either run the CLI add command, or drop the snippet into a .mcp.json at your project root.</source>
        <translation>Запусти CLI-команду или положи сниппет в .mcp.json в корне проекта.</translation>
    </message>
    <message>
        <source>Add the server, then complete the OAuth login from the browser when prompted.</source>
        <translation>Добавь сервер, затем заверши OAuth-вход в браузере, когда Codex попросит.</translation>
    </message>
</context>
<context>
    <name>McpIngestionModel</name>
    <message>
        <source>Cancel</source>
        <extracomment>Settings, delete-source question: button that keeps the source</extracomment>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Delete</source>
        <extracomment>Settings, delete-source question: button that deletes the source</extracomment>
        <translation>Удалить</translation>
    </message>
    <message>
        <source>Delete source?</source>
        <translation>Удалить источник?</translation>
    </message>
    <message>
        <source>This disconnects “%1” from VellDesk. Content already pulled in stays in your library.</source>
        <translation>Источник «%1» будет отключён от VellDesk. Уже добавленные материалы останутся в библиотеке.</translation>
    </message>
</context>
<context>
    <name>McpIngestionSection</name>
    <message>
        <source>Access token (optional)</source>
        <translation>Токен доступа (опц.)</translation>
    </message>
    <message>
        <source>Cancel</source>
        <extracomment>Settings, new source form: button that closes it</extracomment>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Connect</source>
        <extracomment>Settings, new source form: button that connects the source</extracomment>
        <translation>Подключить</translation>
    </message>
    <message>
        <source>Connect a source</source>
        <translation>Подключить источник</translation>
    </message>
    <message>
        <source>Connect any MCP server and VellDesk pulls its content into your brain — searchable and summarized.</source>
        <translation>Подключите любой MCP-сервер, и VellDesk добавит его материалы в вашу базу — с поиском и саммари.</translation>
    </message>
    <message>
        <source>Connected sources</source>
        <translation>Подключённые источники</translation>
    </message>
    <message>
        <source>Delete</source>
        <extracomment>The tooltip of the button that removes a connected source.</extracomment>
        <translation>Удалить</translation>
    </message>
    <message>
        <source>Name (e.g. My Notes)</source>
        <translation>Название (напр. Мои заметки)</translation>
    </message>
    <message>
        <source>No sources connected yet.</source>
        <translation>Источники ещё не подключены.</translation>
    </message>
    <message>
        <source>Sync</source>
        <extracomment>Settings, connected source: button that fetches from it now (a verb)</extracomment>
        <translation>Синхр.</translation>
    </message>
    <message>
        <source>en</source>
        <extracomment>Never shown: the code of the catalogue&apos;s language (&quot;ru&quot; in Russian), which rebuilds the rows when the language changes</extracomment>
        <translation>ru</translation>
    </message>
</context>
<context>
    <name>NewRecordingView</name>
    <message>
        <source>Import Audio File</source>
        <translation>Импорт аудиофайла</translation>
    </message>
    <message>
        <source>New Recording</source>
        <translation>Новая запись</translation>
    </message>
    <message>
        <source>Record</source>
        <extracomment>New recording: option that records from the microphone (a verb)</extracomment>
        <translation>Записать</translation>
    </message>
    <message>
        <source>Records your mic and computer audio</source>
        <translation>Записывает микрофон и звук компьютера</translation>
    </message>
    <message>
        <source>Transcribe an existing audio file</source>
        <translation>Расшифровать готовый аудиофайл</translation>
    </message>
</context>
<context>
    <name>Onboarding</name>
    <message>
        <source>%1 only — fastest, lowest latency.</source>
        <translation>Только %1 — самый быстрый режим с минимальной задержкой.</translation>
    </message>
    <message>
        <source>Accessibility</source>
        <extracomment>Onboarding permissions: title of the permission to watch the key and type text</extracomment>
        <translation>Универсальный доступ</translation>
    </message>
    <message>
        <source>Accessibility permission required</source>
        <translation>Нужен Универсальный доступ</translation>
    </message>
    <message>
        <source>All permissions are ready</source>
        <translation>Все разрешения готовы</translation>
    </message>
    <message>
        <source>Allow</source>
        <extracomment>Onboarding progress: step of the permissions page (short, shown in capitals)</extracomment>
        <translation>Доступ</translation>
    </message>
    <message>
        <source>Already granted? Restart VellDesk to apply</source>
        <translation>Уже разрешено? Перезапусти VellDesk</translation>
    </message>
    <message>
        <source>Ask Vell</source>
        <translation>Спросите Vell</translation>
    </message>
    <message>
        <source>Ask for summaries, decisions, repeated themes, or answers from your saved context.</source>
        <translation>Спросите про саммари, решения, повторяющиеся темы или ответы из сохраненного контекста.</translation>
    </message>
    <message>
        <source>Auto-detect any language</source>
        <translation>Автоопределение языка</translation>
    </message>
    <message>
        <source>Auto-detect mode — the model identifies the language from your audio.</source>
        <translation>Автоопределение — модель сама распознает язык по аудио.</translation>
    </message>
    <message>
        <source>Back</source>
        <extracomment>Onboarding: button to the previous page</extracomment>
        <translation>Назад</translation>
    </message>
    <message>
        <source>Best when you switch languages often. Slightly slower start than picking one.</source>
        <translation>Лучше, если ты часто переключаешься между языками. Запуск чуть медленнее, чем с одним языком.</translation>
    </message>
    <message>
        <source>Capture other speakers and app audio in calls and meetings</source>
        <translation>Запись других участников и звука приложений во встречах</translation>
    </message>
    <message>
        <source>Capture, organize, and ask Vell without switching sections.</source>
        <translation>Сохраняйте, раскладывайте и спрашивайте Vell без лишних разделов.</translation>
    </message>
    <message>
        <source>Chat over what you saved</source>
        <translation>Чат по тому, что сохранено</translation>
    </message>
    <message>
        <source>Choose app language</source>
        <translation>Выбери язык приложения</translation>
    </message>
    <message>
        <source>Choose dictation languages</source>
        <translation>Выбери языки диктовки</translation>
    </message>
    <message>
        <source>Compose</source>
        <extracomment>Onboarding practice: caption over the message field (shown in capitals)</extracomment>
        <translation>Текст</translation>
    </message>
    <message>
        <source>Compose a message…</source>
        <translation>Надиктуй сообщение…</translation>
    </message>
    <message>
        <source>Connecting…</source>
        <extracomment>Onboarding practice: dictation state, connecting to the service</extracomment>
        <translation>Подключаемся…</translation>
    </message>
    <message>
        <source>Continue</source>
        <extracomment>Onboarding practice: button to the next page
----------
Onboarding permissions: button to the next page
----------
Onboarding: button to the next page</extracomment>
        <translation>Продолжить</translation>
    </message>
    <message>
        <source>Dismiss</source>
        <extracomment>Permission banner: accessible name of the button that hides it</extracomment>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>Everything lands in one place first. Filter by type when you need focus.</source>
        <translation>Всё сначала попадает в одно место. Фильтры помогают сфокусироваться по типу.</translation>
    </message>
    <message>
        <source>Finish with System Audio</source>
        <translation>И системный звук</translation>
    </message>
    <message>
        <source>Folders</source>
        <extracomment>Onboarding: title of the card on folders</extracomment>
        <translation>Папки</translation>
    </message>
    <message>
        <source>Folders work across the Inbox, so projects are not split by media type.</source>
        <translation>Папки работают поверх Инбокса, поэтому проекты не делятся по типу медиа.</translation>
    </message>
    <message>
        <source>Give VellDesk permissions</source>
        <translation>Разрешения для VellDesk</translation>
    </message>
    <message>
        <source>Global push-to-talk and text insertion</source>
        <translation>Глобальная клавиша диктовки и вставка текста</translation>
    </message>
    <message>
        <source>Grant</source>
        <extracomment>A button: asks the system for a permission.
----------
Onboarding permissions: button that asks for the microphone (a verb)</extracomment>
        <translation>Разрешить</translation>
    </message>
    <message>
        <source>Grant Microphone</source>
        <translation>Разрешить микрофон</translation>
    </message>
    <message>
        <source>Grant Microphone for your voice, Accessibility for the global dictation hotkey and text insertion, and System Audio so meeting recordings capture other speakers and audio playing on your computer.</source>
        <translation>Разреши микрофон для своего голоса, Универсальный доступ для глобальной клавиши и вставки текста, а системный звук — чтобы записи встреч сохраняли других участников и аудио из приложений.</translation>
    </message>
    <message>
        <source>Grant Permission</source>
        <translation>Разрешить</translation>
    </message>
    <message>
        <source>Grant microphone access first</source>
        <translation>Сначала разреши микрофон</translation>
    </message>
    <message>
        <source>Hold</source>
        <extracomment>Onboarding practice: first word of &quot;Hold &lt;key&gt; and speak&quot;, before the key&apos;s picture</extracomment>
        <translation>Зажми</translation>
    </message>
    <message>
        <source>Hotkey</source>
        <extracomment>Onboarding progress: step of the dictation key page (short, shown in capitals)</extracomment>
        <translation>Клавиша</translation>
    </message>
    <message>
        <source>Inbox</source>
        <extracomment>Onboarding: title of the card on the inbox</extracomment>
        <translation>Инбокс</translation>
    </message>
    <message>
        <source>Inserting…</source>
        <extracomment>Onboarding practice: dictation state, typing the text into the field</extracomment>
        <translation>Вставляем…</translation>
    </message>
    <message>
        <source>Languages</source>
        <extracomment>Onboarding progress: step of the dictation languages page (short, shown in capitals)</extracomment>
        <translation>Языки</translation>
    </message>
    <message>
        <source>Listen for the global hotkey and paste dictated text</source>
        <translation>Глобальная клавиша и автоматическая вставка текста</translation>
    </message>
    <message>
        <source>Listening — keep the key held.</source>
        <translation>Слушаем — держи клавишу.</translation>
    </message>
    <message>
        <source>Looks great.</source>
        <translation>Отлично.</translation>
    </message>
    <message>
        <source>Microphone</source>
        <extracomment>Onboarding permissions: title of the microphone permission row</extracomment>
        <translation>Микрофон</translation>
    </message>
    <message>
        <source>Microphone permission required</source>
        <translation>Нужен доступ к микрофону</translation>
    </message>
    <message>
        <source>Needs an audio output with a monitor source; app audio cannot be captured here</source>
        <translation>Нужен аудиовыход с источником-монитором; звук приложений здесь не записать</translation>
    </message>
    <message>
        <source>One Inbox for everything</source>
        <translation>Один Инбокс для всего</translation>
    </message>
    <message>
        <source>One language gives the lowest latency. Auto-detect lets you switch naturally. You can change this later in Settings.</source>
        <translation>Один язык дает минимальную задержку. Автоопределение позволяет свободно переключаться. Это можно изменить позже в настройках.</translation>
    </message>
    <message>
        <source>Open Accessibility Settings</source>
        <translation>Открыть Универсальный доступ</translation>
    </message>
    <message>
        <source>Open Microphone Settings</source>
        <translation>Открыть настройки микрофона</translation>
    </message>
    <message>
        <source>Open Settings</source>
        <translation>Открыть настройки</translation>
    </message>
    <message>
        <source>Optional: identify your voice</source>
        <translation>Опционально: распознавать твой голос</translation>
    </message>
    <message>
        <source>Organize recordings and materials</source>
        <translation>Разложите записи и материалы</translation>
    </message>
    <message>
        <source>Other speakers and app audio in meeting recordings</source>
        <translation>Голоса других участников и звук приложений в записях встреч</translation>
    </message>
    <message>
        <source>Pick your dictation key</source>
        <translation>Выбери клавишу диктовки</translation>
    </message>
    <message>
        <source>Press the mic to start</source>
        <translation>Нажми микрофон, чтобы начать</translation>
    </message>
    <message>
        <source>Re-record</source>
        <extracomment>Onboarding voice sample: button that records the sample again</extracomment>
        <translation>Записать заново</translation>
    </message>
    <message>
        <source>Record a short sample so VellDesk can recognize you in future meetings without manual speaker tagging. Takes about 20 seconds.</source>
        <translation>Запиши короткий образец: VellDesk будет узнавать твой голос во встречах без ручной разметки спикеров. Это займет около 20 секунд.</translation>
    </message>
    <message>
        <source>Record at least 5 seconds before submitting.</source>
        <translation>Перед отправкой запиши минимум 5 секунд.</translation>
    </message>
    <message>
        <source>Record at least 5 seconds. This also checks the same microphone path used for dictation.</source>
        <translation>Запиши минимум 5 секунд. Так мы проверим тот же микрофонный путь, который потом используется для диктовки.</translation>
    </message>
    <message>
        <source>Record your voice for dictation, notes, and meetings</source>
        <translation>Микрофон нужен для диктовки, заметок и встреч</translation>
    </message>
    <message>
        <source>Record, upload, save links, and chat with Vell from one Inbox — set up in 90 seconds.</source>
        <translation>Записывайте, загружайте файлы, сохраняйте ссылки и общайтесь с Vell из одного Инбокса — настройка займет около 90 секунд.</translation>
    </message>
    <message>
        <source>Recorded %1s. Minimum is 5s.</source>
        <translation>Записано %1 c. Нужно минимум 5 c.</translation>
    </message>
    <message>
        <source>Recorded %1s. Re-record or submit.</source>
        <translation>Записано %1 c. Можно перезаписать или отправить.</translation>
    </message>
    <message>
        <source>Recordings, files, notes, and chats</source>
        <translation>Записи, файлы, заметки и чаты</translation>
    </message>
    <message>
        <source>Recording… %1s / 20s</source>
        <translation>Запись… %1 c / 20 c</translation>
    </message>
    <message>
        <source>Restart Required</source>
        <translation>Нужен перезапуск</translation>
    </message>
    <message>
        <source>Restart VellDesk</source>
        <translation>Перезапустить VellDesk</translation>
    </message>
    <message>
        <source>Run a short real capture check before meeting recordings</source>
        <translation>Короткая проверка реальной записи перед встречами</translation>
    </message>
    <message>
        <source>Selected</source>
        <extracomment>Onboarding: accessible description of the chosen dictation language
----------
Onboarding: accessible description of the chosen dictation key
----------
Onboarding: accessible description of the chosen interface language</extracomment>
        <translation>Выбрано</translation>
    </message>
    <message>
        <source>Set Up</source>
        <translation>Настроить</translation>
    </message>
    <message>
        <source>Setting Up...</source>
        <translation>Настраиваем...</translation>
    </message>
    <message>
        <source>Skip</source>
        <extracomment>Onboarding: button that leaves out this page</extracomment>
        <translation>Пропустить</translation>
    </message>
    <message>
        <source>Skip for Now</source>
        <translation>Пропустить пока</translation>
    </message>
    <message>
        <source>Skip for now</source>
        <translation>Пропустить пока</translation>
    </message>
    <message>
        <source>Start with Microphone</source>
        <translation>Сначала микрофон</translation>
    </message>
    <message>
        <source>System Audio</source>
        <translation>Системный звук</translation>
    </message>
    <message>
        <source>System Audio Recording needs an audio output with a monitor source. Microphone dictation can still work, but meeting recordings cannot capture app audio on this computer.</source>
        <translation>Запись системного звука требует аудиовыхода с источником-монитором. Диктовка через микрофон может работать, но записи встреч не смогут сохранять звук приложений на этом компьютере.</translation>
    </message>
    <message>
        <source>System Audio unavailable</source>
        <translation>Системный звук недоступен</translation>
    </message>
    <message>
        <source>Then Accessibility</source>
        <translation>Затем Универсальный доступ</translation>
    </message>
    <message>
        <source>Transcribing…</source>
        <extracomment>Onboarding practice: dictation state, turning the speech into text</extracomment>
        <translation>Распознаем…</translation>
    </message>
    <message>
        <source>Try</source>
        <extracomment>Onboarding progress: step of the practice page (short, shown in capitals)</extracomment>
        <translation>Проба</translation>
    </message>
    <message>
        <source>Try dictation now</source>
        <translation>Попробуй диктовку</translation>
    </message>
    <message>
        <source>Uploading voice signature…</source>
        <translation>Загружаем голосовую подпись…</translation>
    </message>
    <message>
        <source>Use this take</source>
        <translation>Использовать запись</translation>
    </message>
    <message>
        <source>VellDesk needs accessibility access for the global hotkey and text insertion.</source>
        <translation>Универсальный доступ нужен для глобальной клавиши и вставки текста.</translation>
    </message>
    <message>
        <source>VellDesk needs microphone access to record.</source>
        <translation>Микрофон нужен для записи.</translation>
    </message>
    <message>
        <source>Voice</source>
        <extracomment>Onboarding progress: step of the voice sample page (short, shown in capitals)</extracomment>
        <translation>Голос</translation>
    </message>
    <message>
        <source>We store a 192-number signature, not your audio. The recording is deleted after the signature is created.</source>
        <translation>Мы храним 192-числовую подпись, а не аудио. Запись удаляется после создания подписи.</translation>
    </message>
    <message>
        <source>Welcome</source>
        <extracomment>Onboarding progress: step of the welcome page (short, shown in capitals)</extracomment>
        <translation>Старт</translation>
    </message>
    <message>
        <source>Welcome to VellDesk</source>
        <translation>Добро пожаловать в VellDesk</translation>
    </message>
    <message>
        <source>What</source>
        <extracomment>Onboarding progress: step of the page on what the app does (short, shown in capitals)</extracomment>
        <translation>Что</translation>
    </message>
    <message>
        <source>You can change this anytime in Settings.</source>
        <translation>Язык можно изменить позже в настройках.</translation>
    </message>
    <message>
        <source>You can dictate from any app the same way.</source>
        <translation>Так же можно диктовать в любом приложении.</translation>
    </message>
    <message>
        <source>Your voice for dictation, notes, and meetings</source>
        <translation>Твой голос для диктовки, заметок и встреч</translation>
    </message>
    <message>
        <source>and speak. Release to insert.</source>
        <translation>и говори. Отпусти, чтобы вставить текст.</translation>
    </message>
    <message>
        <source>on this computer</source>
        <translation>на этом компьютере</translation>
    </message>
    <message>
        <source>X applications only</source>
        <translation>Только X-приложения</translation>
    </message>
    <message>
        <source>In this Wayland session the hotkey is heard and text is pasted only while an X application (XWayland) is in front; native Wayland windows are not reached.</source>
        <translation>В этом сеансе Wayland сочетание клавиш слышно и текст вставляется, только пока впереди X-приложение (XWayland); собственные окна Wayland недоступны.</translation>
    </message>
    <message>
        <source>Unavailable in this session</source>
        <translation>Недоступно в этом сеансе</translation>
    </message>
    <message>
        <source>This session has no X display with the XInput2 and XTest extensions, so the hotkey and the paste cannot work here.</source>
        <translation>В этом сеансе нет X-дисплея с расширениями XInput2 и XTest, поэтому сочетание клавиш и вставка здесь не работают.</translation>
    </message>
    <message>
        <source>This desktop binds only key combinations for applications, not a modifier key alone such as Right Super: hold Super+F9 to dictate. You can change it in the desktop&apos;s shortcut settings.</source>
        <translation>Этот рабочий стол назначает приложениям только сочетания клавиш, а не одну клавишу-модификатор вроде правой Super: для диктовки удерживай Super+F9. Сочетание можно изменить в настройках комбинаций клавиш рабочего стола.</translation>
    </message>
    <message>
        <source>Bind a key in the compositor</source>
        <translation>Назначь клавишу в композиторе</translation>
    </message>
    <message>
        <source>Wayland windows cannot see other applications&apos; keys: bind a key in your compositor to run &quot;velldesk --dictation press&quot; when it goes down and &quot;velldesk --dictation release&quot; when it comes up. The text is then pasted into whichever window has the focus.</source>
        <translation>Окна Wayland не видят клавиш других приложений: назначь в композиторе клавишу, которая запускает «velldesk --dictation press», когда её нажимают, и «velldesk --dictation release», когда отпускают. Текст тогда вставляется в окно, у которого фокус.</translation>
    </message>
    <message>
        <source>No sound came from the default output&apos;s monitor source. Check the output in the sound settings (PulseAudio or PipeWire), then restart VellDesk to test again.</source>
        <translation>С источника-монитора выхода по умолчанию не пришёл звук. Проверь выход в настройках звука (PulseAudio или PipeWire), затем перезапусти VellDesk, чтобы проверить снова.</translation>
    </message>
    <message>
        <source>No sound from the output&apos;s monitor: check the sound settings, then restart</source>
        <translation>Нет звука с монитора выхода: проверь настройки звука и перезапусти</translation>
    </message>
    <message>
        <source>After changing this in the sound settings, restart VellDesk so it checks again.</source>
        <translation>После изменения в настройках звука перезапусти VellDesk, чтобы он проверил снова.</translation>
    </message>
    <message>
        <source>Hi, I&apos;m setting up Vell Desk. It records meetings, calls, and ideas through my day so I don&apos;t have to remember them all. Vell listens, transcribes the people I talk to, and keeps the moments that matter.</source>
        <translation>Привет, я настраиваю VellDesk. Он записывает встречи, звонки и идеи в течение дня, чтобы мне не приходилось все запоминать. Vell слушает, расшифровывает людей, с которыми я говорю, и сохраняет важные моменты.</translation>
    </message>
    <message>
        <source>Hold this key to dictate. Release to insert. We recommend Right Super.</source>
        <translation>Зажми эту клавишу, чтобы диктовать. Отпусти — текст вставится. Рекомендуем правый Super.</translation>
    </message>
    <message>
        <source>Wayland windows cannot see other applications&apos; keys, and GNOME runs a shortcut&apos;s command only when its key goes down: in Settings → Keyboard → Custom Shortcuts, bind a key to &quot;velldesk --dictation toggle&quot;. Press it once to start dictating and again to paste into whichever window has the focus.</source>
        <translation>Окна Wayland не видят клавиш других приложений, а GNOME выполняет команду сочетания клавиш только при нажатии клавиши: в «Настройки → Клавиатура → Свои сочетания клавиш» назначь клавишу команде «velldesk --dictation toggle». Нажми её один раз, чтобы начать диктовку, и ещё раз, чтобы вставить текст в окно, где находится фокус.</translation>
    </message>
    <message>
        <source>At the first paste into a native window after each start, the desktop asks whether VellDesk may send keys to other windows (&quot;Allow remote interaction&quot;), since this desktop&apos;s portal cannot remember the answer. Allow it so that dictated text is pasted; otherwise it stays on the clipboard.</source>
        <translation>При первой вставке в родное окно после каждого запуска рабочий стол спрашивает, можно ли VellDesk отправлять нажатия клавиш в другие окна («Разрешить удалённое взаимодействие»): портал этого рабочего стола не запоминает ответ. Разреши, чтобы надиктованный текст вставлялся; иначе он останется в буфере обмена.</translation>
    </message>
</context>
<context>
    <name>PendingRecordingSyncCoordinator</name>
    <message>
        <source>A recording interrupted when VellDesk closed unexpectedly was recovered. It will be uploaded and processed.</source>
        <translation>Запись, прерванная неожиданным закрытием VellDesk, восстановлена. Она будет загружена и обработана.</translation>
    </message>
    <message>
        <source>A recording whose saved details could not be read was recovered. It will be uploaded and processed.</source>
        <translation>Запись, сведения о которой не удалось прочитать, восстановлена. Она будет загружена и обработана.</translation>
    </message>
</context>
<context>
    <name>PeoplePopover</name>
    <message>
        <source>Create</source>
        <extracomment>People list: followed by a quoted name, adds a person of that name</extracomment>
        <translation>Создать</translation>
    </message>
    <message>
        <source>Delete</source>
        <extracomment>People list: context-menu command that deletes a person</extracomment>
        <translation>Удалить</translation>
    </message>
    <message>
        <source>No people yet. Type a name above.</source>
        <translation>Людей пока нет. Введи имя выше.</translation>
    </message>
    <message>
        <source>Rename…</source>
        <extracomment>People list: context-menu command that renames a person</extracomment>
        <translation>Переименовать…</translation>
    </message>
    <message>
        <source>Search or create…</source>
        <translation>Найти или создать…</translation>
    </message>
</context>
<context>
    <name>QAbstractFileIconProvider</name>
    <message>
        <source>Folder</source>
        <comment>All other platforms</comment>
        <extracomment>The file dialog&apos;s type column, for a folder.</extracomment>
        <translation>Папка</translation>
    </message>
    <message>
        <source>Drive</source>
        <extracomment>The file dialog&apos;s type column, for a drive.</extracomment>
        <translation>Диск</translation>
    </message>
    <message>
        <source>Unknown</source>
        <extracomment>The file dialog&apos;s type column, for an entry of no known kind.</extracomment>
        <translation>Неизвестный</translation>
    </message>
</context>
<context>
    <name>RecordWords</name>
    <message>
        <source>Note</source>
        <extracomment>Kind of an item, search hit or citation: a note</extracomment>
        <translation>Заметка</translation>
    </message>
    <message>
        <source>Article</source>
        <extracomment>Kind of an item, search hit or citation: an article</extracomment>
        <translation>Статья</translation>
    </message>
    <message>
        <source>File</source>
        <extracomment>Kind of an item, search hit or citation: a file</extracomment>
        <translation>Файл</translation>
    </message>
    <message>
        <source>Document</source>
        <extracomment>Kind of an item, search hit or citation: a document</extracomment>
        <translation>Документ</translation>
    </message>
    <message>
        <source>PDF document</source>
        <translation>Документ PDF</translation>
    </message>
    <message>
        <source>Audio</source>
        <extracomment>Kind of an item, search hit or citation: an audio file</extracomment>
        <translation>Аудио</translation>
    </message>
    <message>
        <source>Video</source>
        <extracomment>Kind of an item, search hit or citation: a video</extracomment>
        <translation>Видео</translation>
    </message>
    <message>
        <source>Image</source>
        <extracomment>Kind of an item, search hit or citation: an image</extracomment>
        <translation>Изображение</translation>
    </message>
    <message>
        <source>Link</source>
        <extracomment>Kind of an item, search hit or citation: a web link</extracomment>
        <translation>Ссылка</translation>
    </message>
    <message>
        <source>Recording</source>
        <extracomment>Kind of an item, search hit or citation: a recording (a noun)</extracomment>
        <translation>Запись</translation>
    </message>
    <message>
        <source>Material</source>
        <extracomment>Kind of an item, search hit or citation: an added text or link</extracomment>
        <translation>Материал</translation>
    </message>
    <message>
        <source>Chat</source>
        <extracomment>Kind of an item, search hit or citation: a conversation with the assistant</extracomment>
        <translation>Чат</translation>
    </message>
    <message>
        <source>Transcript</source>
        <extracomment>Kind of an item, search hit or citation: a transcript
----------
Kind of an item, search hit or citation: a passage of a transcript</extracomment>
        <translation>Расшифровка</translation>
    </message>
    <message>
        <source>Summary</source>
        <extracomment>Kind of an item, search hit or citation: a summary</extracomment>
        <translation>Сводка</translation>
    </message>
    <message>
        <source>Excerpt</source>
        <extracomment>Kind of an item, search hit or citation: an excerpt of a text</extracomment>
        <translation>Фрагмент</translation>
    </message>
    <message>
        <source>Person</source>
        <extracomment>Kind of an item, search hit or citation: a person</extracomment>
        <translation>Человек</translation>
    </message>
    <message>
        <source>Topic</source>
        <extracomment>Kind of an item, search hit or citation: a topic</extracomment>
        <translation>Тема</translation>
    </message>
    <message>
        <source>Project</source>
        <extracomment>Kind of an item, search hit or citation: a project</extracomment>
        <translation>Проект</translation>
    </message>
    <message>
        <source>Organization</source>
        <extracomment>Kind of an item, search hit or citation: an organisation</extracomment>
        <translation>Организация</translation>
    </message>
    <message>
        <source>Pasted text</source>
        <translation>Вставленный текст</translation>
    </message>
    <message>
        <source>Web link</source>
        <translation>Веб-ссылка</translation>
    </message>
    <message>
        <source>Uploaded file</source>
        <translation>Загруженный файл</translation>
    </message>
    <message>
        <source>Shared</source>
        <extracomment>Where an item came from: shared with the user</extracomment>
        <translation>Отправлено из другого приложения</translation>
    </message>
    <message>
        <source>Email</source>
        <extracomment>Where an item came from: an e-mail</extracomment>
        <translation>Почта</translation>
    </message>
    <message>
        <source>Telegram</source>
        <extracomment>Where an item came from: the Telegram bot (a brand name)</extracomment>
        <translation>Telegram</translation>
    </message>
    <message>
        <source>Connected assistant</source>
        <translation>Подключённый ассистент</translation>
    </message>
    <message>
        <source>Reading</source>
        <extracomment>Status of a record or a job: fetching its content</extracomment>
        <translation>Читаем</translation>
    </message>
    <message>
        <source>Summarizing</source>
        <extracomment>Status of a record or a job: being summarised</extracomment>
        <translation>Готовим сводку</translation>
    </message>
    <message>
        <source>Processing</source>
        <extracomment>Status of a record or a job: being processed</extracomment>
        <translation>В работе</translation>
    </message>
    <message>
        <source>Waiting</source>
        <extracomment>Status of a record or a job: not started yet</extracomment>
        <translation>Ожидает</translation>
    </message>
    <message>
        <source>Queued</source>
        <extracomment>Status of a record or a job: queued</extracomment>
        <translation>В очереди</translation>
    </message>
    <message>
        <source>In progress</source>
        <translation>Выполняется</translation>
    </message>
    <message>
        <source>Ready</source>
        <extracomment>Status of a record or a job: ready</extracomment>
        <translation>Готово</translation>
    </message>
    <message>
        <source>Done</source>
        <extracomment>Status of a record or a job: finished</extracomment>
        <translation>Готово</translation>
    </message>
    <message>
        <source>Failed</source>
        <extracomment>Status of a record or a job: failed</extracomment>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Needs input</source>
        <translation>Нужен ввод</translation>
    </message>
    <message>
        <source>Archived</source>
        <extracomment>Status of a record or a job: archived</extracomment>
        <translation>В архиве</translation>
    </message>
    <message>
        <source>Open</source>
        <extracomment>Status of a record or a job: open, not yet resolved</extracomment>
        <translation>Открыто</translation>
    </message>
    <message>
        <source>Active</source>
        <extracomment>Status of a record or a job: active</extracomment>
        <translation>Активно</translation>
    </message>
    <message>
        <source>Inactive</source>
        <extracomment>Status of a record or a job: inactive</extracomment>
        <translation>Неактивно</translation>
    </message>
    <message>
        <source>Accepted</source>
        <extracomment>Status of a record or a job: accepted</extracomment>
        <translation>Принято</translation>
    </message>
    <message>
        <source>Rejected</source>
        <extracomment>Status of a record or a job: rejected</extracomment>
        <translation>Отклонено</translation>
    </message>
    <message>
        <source>Expired</source>
        <extracomment>Status of a record or a job: expired</extracomment>
        <translation>Истекло</translation>
    </message>
    <message>
        <source>Connected</source>
        <extracomment>Status of a record or a job: connected</extracomment>
        <translation>Подключено</translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation>Не подключено</translation>
    </message>
    <message>
        <source>Revoked</source>
        <extracomment>Status of a record or a job: access withdrawn</extracomment>
        <translation>Отозвано</translation>
    </message>
    <message>
        <source>Needs a manual check</source>
        <translation>Нужна ручная проверка</translation>
    </message>
    <message>
        <source>Error</source>
        <extracomment>Status of a record or a job: ended in an error</extracomment>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Paused</source>
        <extracomment>Status of a record or a job: paused</extracomment>
        <translation>Приостановлено</translation>
    </message>
</context>
<context>
    <name>Recorder</name>
    <message>
        <source>Disk is full. Recording stopped to preserve what was captured.</source>
        <translation>Диск заполнен. Запись остановлена для сохранения того, что успели записать.</translation>
    </message>
    <message>
        <source>Failed to create recording</source>
        <translation>Не удалось создать запись</translation>
    </message>
    <message>
        <source>System audio capture returned an unsupported format.</source>
        <translation>Захват системного звука вернул неподдерживаемый формат.</translation>
    </message>
    <message>
        <source>System audio is not reaching VellDesk. Microphone audio is still being recorded.</source>
        <translation>Системный звук не доходит до VellDesk. Микрофон продолжает записываться.</translation>
    </message>
    <message>
        <source>The audio input stopped. Recording stopped to preserve what was captured.</source>
        <translation>Аудиовход перестал работать. Запись остановлена для сохранения того, что успели записать.</translation>
    </message>
    <message>
        <source>Microphone permission denied: the sound server has no default input. Choose an input in the sound settings (PulseAudio or PipeWire) and try again.</source>
        <translation>Доступ к микрофону запрещен: у звукового сервера нет входа по умолчанию. Выбери вход в настройках звука (PulseAudio или PipeWire) и попробуй снова.</translation>
    </message>
    <message>
        <source>System audio capture couldn&apos;t start. Check in the sound settings that the default output has a monitor source, and try again.</source>
        <translation>Не удалось запустить захват системного звука. Проверь в настройках звука, что у выхода по умолчанию есть источник-монитор, и попробуй снова.</translation>
    </message>
    <message>
        <source>No sound is reaching VellDesk from the microphone. Check the input device in the sound settings; the recording keeps running.</source>
        <translation>Звук с микрофона не доходит до VellDesk. Проверь устройство ввода в настройках звука; запись продолжается.</translation>
    </message>
</context>
<context>
    <name>RecorderState</name>
    <message>
        <source>Listening...</source>
        <extracomment>Recorder status line under the title while a recording runs</extracomment>
        <translation>Слушаем...</translation>
    </message>
    <message>
        <source>Paused</source>
        <extracomment>Recorder status title while a recording is paused</extracomment>
        <translation>Пауза</translation>
    </message>
    <message>
        <source>Paused.</source>
        <extracomment>Recorder status line under the title while a recording is paused</extracomment>
        <translation>Пауза.</translation>
    </message>
    <message>
        <source>Preparing audio capture...</source>
        <translation>Готовим захват аудио...</translation>
    </message>
    <message>
        <source>Preparing microphone...</source>
        <translation>Готовим микрофон...</translation>
    </message>
    <message>
        <source>Preparing recording</source>
        <translation>Готовим запись</translation>
    </message>
    <message>
        <source>Preparing system audio...</source>
        <translation>Готовим системный звук...</translation>
    </message>
    <message>
        <source>Ready to record</source>
        <translation>Готово к записи</translation>
    </message>
    <message>
        <source>Ready to record.</source>
        <translation>Готово к записи.</translation>
    </message>
    <message>
        <source>Recording</source>
        <extracomment>Recorder status title while a recording runs</extracomment>
        <translation>Идет запись</translation>
    </message>
    <message>
        <source>Saving transcript...</source>
        <translation>Сохраняем расшифровку...</translation>
    </message>
    <message>
        <source>Saving...</source>
        <extracomment>Recorder status line while a stopped recording is being saved</extracomment>
        <translation>Сохраняем...</translation>
    </message>
</context>
<context>
    <name>Recording</name>
    <message>
        <source>Cancel</source>
        <extracomment>Recording question: button that answers no</extracomment>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Delete Permanently</source>
        <translation>Удалить навсегда</translation>
    </message>
    <message>
        <source>Delete permanently?</source>
        <translation>Удалить навсегда?</translation>
    </message>
    <message>
        <source>Discard</source>
        <extracomment>Discard-recording question: button that deletes the recording</extracomment>
        <translation>Не сохранять</translation>
    </message>
    <message>
        <source>Discard this recording?</source>
        <translation>Не сохранять эту запись?</translation>
    </message>
    <message>
        <source>Needs attention</source>
        <translation>Нужно внимание</translation>
    </message>
    <message>
        <source>Processing</source>
        <extracomment>Recording status: the service is still working on the recording</extracomment>
        <translation>Обрабатывается</translation>
    </message>
    <message>
        <source>Saved locally</source>
        <translation>Сохранено локально</translation>
    </message>
    <message>
        <source>Syncing in background</source>
        <translation>Синхронизируется в фоне</translation>
    </message>
    <message>
        <source>The audio and the transcript of this recording will be deleted. This cannot be undone.</source>
        <translation>Аудио и расшифровка этой записи будут удалены. Это нельзя отменить.</translation>
    </message>
    <message>
        <source>Transcribing…</source>
        <extracomment>Live recording: accessible description of the transcript while words are still coming</extracomment>
        <translation>Расшифровывается…</translation>
    </message>
    <message>
        <source>Waiting to sync</source>
        <translation>Ждет синхронизации</translation>
    </message>
    <message numerus="yes">
        <source>Recordings to delete: %n. They will be removed from the trash for good. This cannot be undone.</source>
        <translation>
            <numerusform>Записей к удалению: %n. Они будут удалены из корзины навсегда. Это нельзя отменить.</numerusform>
            <numerusform>Записей к удалению: %n. Они будут удалены из корзины навсегда. Это нельзя отменить.</numerusform>
            <numerusform>Записей к удалению: %n. Они будут удалены из корзины навсегда. Это нельзя отменить.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>RecordingDialogPresenter</name>
    <message>
        <source>A speaker named “%1” already exists. Merge into it? All recordings using the renamed speaker move to it.</source>
        <translation>Говорящий «%1» уже существует. Объединить с ним? Все записи с переименованным говорящим перейдут к нему.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <extracomment>Rename-speaker dialog: button that closes it without a change</extracomment>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Delete</source>
        <extracomment>Delete-speaker question: button that deletes the speaker</extracomment>
        <translation>Удалить</translation>
    </message>
    <message>
        <source>Delete “%1”?</source>
        <translation>Удалить «%1»?</translation>
    </message>
    <message>
        <source>Merge</source>
        <extracomment>Merge-speakers question: button that merges the two speakers</extracomment>
        <translation>Объединить</translation>
    </message>
    <message>
        <source>Merge speakers?</source>
        <translation>Объединить говорящих?</translation>
    </message>
    <message>
        <source>Name</source>
        <extracomment>Rename-speaker dialog: placeholder of the name field</extracomment>
        <translation>Имя</translation>
    </message>
    <message>
        <source>Rename speaker</source>
        <translation>Переименовать говорящего</translation>
    </message>
    <message>
        <source>Save</source>
        <extracomment>Rename-speaker dialog: button that saves the name</extracomment>
        <translation>Сохранить</translation>
    </message>
</context>
<context>
    <name>RecordingListView</name>
    <message>
        <source>Delete Permanently</source>
        <translation>Удалить навсегда</translation>
    </message>
    <message>
        <source>Move to Folder</source>
        <translation>Переместить в папку</translation>
    </message>
    <message>
        <source>Move to Trash</source>
        <translation>Переместить в корзину</translation>
    </message>
    <message>
        <source>Remove from Folder</source>
        <translation>Убрать из папки</translation>
    </message>
    <message>
        <source>Rename…</source>
        <extracomment>Recording list: context-menu command that renames a recording</extracomment>
        <translation>Переименовать…</translation>
    </message>
    <message>
        <source>Restore</source>
        <extracomment>Recording list: context-menu command that takes a recording out of the trash</extracomment>
        <translation>Восстановить</translation>
    </message>
</context>
<context>
    <name>RecordingRowsModel</name>
    <message>
        <source>Untitled</source>
        <extracomment>Recording list: title of a recording that has none</extracomment>
        <translation>Без названия</translation>
    </message>
</context>
<context>
    <name>SearchView</name>
    <message>
        <source>Nothing matches &quot;%1&quot;.</source>
        <translation>По запросу &quot;%1&quot; ничего не найдено.</translation>
    </message>
    <message numerus="yes">
        <source>%n result</source>
        <translation>
            <numerusform>Найдено: %n</numerusform>
            <numerusform>Найдено: %n</numerusform>
            <numerusform>Найдено: %n</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n results</source>
        <translation>
            <numerusform>Найдено: %n</numerusform>
            <numerusform>Найдено: %n</numerusform>
            <numerusform>Найдено: %n</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ServiceSectionViews</name>
    <message>
        <source>Check setup</source>
        <translation>Проверить настройку</translation>
    </message>
    <message>
        <source>Checking...</source>
        <extracomment>Settings, server data: button text while the server is checked</extracomment>
        <translation>Проверяем...</translation>
    </message>
    <message>
        <source>Connect Telegram</source>
        <translation>Привязать Telegram</translation>
    </message>
    <message>
        <source>Current server</source>
        <translation>Текущий сервер</translation>
    </message>
    <message>
        <source>Disconnect Telegram</source>
        <translation>Отключить Telegram</translation>
    </message>
    <message>
        <source>Files</source>
        <extracomment>Settings, server data: caption of the number of stored files</extracomment>
        <translation>Файлы</translation>
    </message>
    <message>
        <source>Link by code</source>
        <translation>Привязать по коду</translation>
    </message>
    <message>
        <source>Loading Telegram status...</source>
        <translation>Загружаем статус Telegram...</translation>
    </message>
    <message>
        <source>Loading data map...</source>
        <translation>Загружаем карту данных...</translation>
    </message>
    <message>
        <source>Move recordings, transcripts, uploads, memories, settings, usage history, API keys, and MCP metadata to a server you own. Sessions and OAuth connections are recreated after migration.</source>
        <translation>Перенесите записи, расшифровки, загрузки, память, настройки, историю использования, API-ключи и MCP-метаданные на свой сервер. Сессии и OAuth-подключения пересоздаются после миграции.</translation>
    </message>
    <message>
        <source>Move to my server</source>
        <translation>Перенести на мой сервер</translation>
    </message>
    <message>
        <source>Open Telegram</source>
        <translation>Открыть Telegram</translation>
    </message>
    <message>
        <source>Optional public domain</source>
        <translation>Необязательный публичный домен</translation>
    </message>
    <message>
        <source>Optional. Use this only if DNS already points to the VPS; otherwise add it later.</source>
        <translation>Необязательно. Укажите, только если DNS уже направлен на VPS; иначе добавите позже.</translation>
    </message>
    <message>
        <source>Owned data</source>
        <translation>Ваши данные</translation>
    </message>
    <message>
        <source>Paste the code from the bot.</source>
        <translation>Вставь код из бота.</translation>
    </message>
    <message>
        <source>Public domain</source>
        <translation>Публичный домен</translation>
    </message>
    <message>
        <source>Reconnect</source>
        <extracomment>Settings, server data: caption of the number of items that need reconnecting</extracomment>
        <translation>Переподключить</translation>
    </message>
    <message>
        <source>SSH key</source>
        <translation>SSH ключ</translation>
    </message>
    <message>
        <source>SSH method</source>
        <translation>Метод SSH</translation>
    </message>
    <message>
        <source>SSH public key installed on the VPS</source>
        <translation>Публичный SSH ключ на VPS</translation>
    </message>
    <message>
        <source>SSH user</source>
        <translation>SSH пользователь</translation>
    </message>
    <message>
        <source>Scan with your phone or press Open Telegram, then Start in the bot — VellDesk finishes linking automatically.</source>
        <translation>Отсканируй код телефоном или нажми «Открыть Telegram», затем Start в боте — VellDesk завершит привязку автоматически.</translation>
    </message>
    <message>
        <source>Server &amp; Data</source>
        <translation>Сервер и данные</translation>
    </message>
    <message>
        <source>Set up and check your server here in the app. Use the web dashboard only when you are already working in the browser.</source>
        <translation>Настройте и проверьте сервер здесь, в приложении. Веб-дашборд нужен только если вы уже работаете в браузере.</translation>
    </message>
    <message>
        <source>Started in Telegram?</source>
        <translation>Начал в Telegram?</translation>
    </message>
    <message>
        <source>Temporary password</source>
        <translation>Временный пароль</translation>
    </message>
    <message>
        <source>VPS IP address</source>
        <translation>IP VPS</translation>
    </message>
</context>
<context>
    <name>ServiceSectionsModel</name>
    <message>
        <source>Connect @%1 to send voice messages, videos, and text questions to Vell. You can start from VellDesk or enter a code from the bot.</source>
        <translation>Подключи @%1, чтобы отправлять голосовые, видео и вопросы Vell. Можно начать здесь или ввести код из бота.</translation>
    </message>
    <message>
        <source>Connected</source>
        <extracomment>Settings, Telegram: state of a linked Telegram account</extracomment>
        <translation>Подключено</translation>
    </message>
    <message>
        <source>Couldn&apos;t check this server: %1</source>
        <translation>Не удалось проверить сервер: %1</translation>
    </message>
    <message>
        <source>Couldn&apos;t disconnect Telegram: %1</source>
        <translation>Не удалось отключить Telegram: %1</translation>
    </message>
    <message>
        <source>Couldn&apos;t link Telegram with this code: %1</source>
        <translation>Не удалось привязать Telegram по коду: %1</translation>
    </message>
    <message>
        <source>Couldn&apos;t load Telegram status: %1</source>
        <translation>Не удалось загрузить статус Telegram: %1</translation>
    </message>
    <message>
        <source>Couldn&apos;t load server data: %1</source>
        <translation>Не удалось загрузить данные сервера: %1</translation>
    </message>
    <message>
        <source>Couldn&apos;t open Telegram.</source>
        <translation>Не удалось открыть Telegram.</translation>
    </message>
    <message>
        <source>Couldn&apos;t start Telegram pairing: %1</source>
        <translation>Не удалось начать привязку Telegram: %1</translation>
    </message>
    <message>
        <source>Media sent to the bot is transcribed, summarized, and saved to your Inbox. Text messages are handled as Vell questions.</source>
        <translation>Медиа из бота расшифровываются, суммаризируются и сохраняются в Инбокс. Текстовые сообщения обрабатываются как вопросы Vell.</translation>
    </message>
    <message>
        <source>My server</source>
        <translation>Мой сервер</translation>
    </message>
    <message>
        <source>Provisioning</source>
        <extracomment>Settings, server data: state of a server that is being set up</extracomment>
        <translation>Настройка</translation>
    </message>
    <message>
        <source>blocked</source>
        <extracomment>Settings, server data: status of a set-up step that cannot run (lower case)</extracomment>
        <translation>блок</translation>
    </message>
    <message>
        <source>pending</source>
        <extracomment>Settings, server data: status of a set-up step not run yet (lower case)</extracomment>
        <translation>ожидает</translation>
    </message>
    <message>
        <source>review</source>
        <extracomment>Settings, server data: status of a set-up step awaiting manual review (lower case)</extracomment>
        <translation>проверка</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>About</source>
        <extracomment>Settings: section title of the version and links</extracomment>
        <translation>О программе</translation>
    </message>
    <message>
        <source>Accessibility (hotkey and paste)</source>
        <translation>Универсальный доступ (клавиша и вставка)</translation>
    </message>
    <message>
        <source>Account</source>
        <extracomment>Settings: section title of the account</extracomment>
        <translation>Аккаунт</translation>
    </message>
    <message>
        <source>App Behavior</source>
        <translation>Поведение приложения</translation>
    </message>
    <message>
        <source>App language</source>
        <translation>Язык приложения</translation>
    </message>
    <message>
        <source>Assistant</source>
        <extracomment>Settings, assistants: label of the choice of AI assistant app</extracomment>
        <translation>Ассистент</translation>
    </message>
    <message>
        <source>Cancel</source>
        <extracomment>Sign-out question: button that stays signed in
----------
Delete-account question: button that keeps the account
----------
Restart question: button that does not restart</extracomment>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Connect AI Assistants (MCP)</source>
        <translation>Подключение AI-ассистентов (MCP)</translation>
    </message>
    <message>
        <source>Copied</source>
        <extracomment>Settings, assistants: the copy button&apos;s text after it copied the address
----------
Settings, assistants: the copy button&apos;s text after it copied the snippet</extracomment>
        <translation>Скопировано</translation>
    </message>
    <message>
        <source>Copy</source>
        <extracomment>Settings, assistants: button that copies the server address (a verb)</extracomment>
        <translation>Копировать</translation>
    </message>
    <message>
        <source>Copy snippet</source>
        <translation>Копировать сниппет</translation>
    </message>
    <message>
        <source>Couldn&apos;t delete the account</source>
        <translation>Не удалось удалить аккаунт</translation>
    </message>
    <message>
        <source>Custom instructions</source>
        <translation>Свои инструкции</translation>
    </message>
    <message>
        <source>Danger Zone</source>
        <translation>Опасная зона</translation>
    </message>
    <message>
        <source>Delete</source>
        <extracomment>Delete-account question: button that deletes the account</extracomment>
        <translation>Удалить</translation>
    </message>
    <message>
        <source>Delete Account…</source>
        <translation>Удалить аккаунт…</translation>
    </message>
    <message>
        <source>Delete your account?</source>
        <translation>Удалить аккаунт?</translation>
    </message>
    <message>
        <source>Deletes your account and everything stored in it on the service.</source>
        <translation>Удаляет аккаунт и всё, что в нём хранится на сервисе.</translation>
    </message>
    <message>
        <source>Detail level</source>
        <translation>Подробность</translation>
    </message>
    <message>
        <source>Dictation</source>
        <extracomment>Settings: section title of the dictation options</extracomment>
        <translation>Диктовка</translation>
    </message>
    <message>
        <source>Double-tap the push-to-talk key</source>
        <translation>Двойное нажатие клавиши диктовки</translation>
    </message>
    <message>
        <source>Email</source>
        <extracomment>Settings, account: label of the account&apos;s e-mail address</extracomment>
        <translation>Email</translation>
    </message>
    <message>
        <source>Enable Dictation</source>
        <translation>Включить диктовку</translation>
    </message>
    <message>
        <source>For example: &quot;Always list decisions first and name who owns each action item.&quot;</source>
        <translation>Например: «Сначала перечисляй решения и указывай ответственного за каждую задачу».</translation>
    </message>
    <message>
        <source>Hands-free key</source>
        <translation>Клавиша режима без рук</translation>
    </message>
    <message>
        <source>How to use</source>
        <translation>Как пользоваться</translation>
    </message>
    <message>
        <source>Keep the window in the task bar when it is closed</source>
        <translation>Оставлять окно на панели задач после закрытия</translation>
    </message>
    <message>
        <source>Member since</source>
        <translation>С нами с</translation>
    </message>
    <message>
        <source>Microphone</source>
        <extracomment>Settings, permissions: title of the microphone permission row</extracomment>
        <translation>Микрофон</translation>
    </message>
    <message>
        <source>OK</source>
        <extracomment>Account deletion failed alert: button that closes it
----------
Reset permissions alert: button that closes it</extracomment>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Paste this address into your assistant&apos;s MCP settings. It signs in with your VellDesk account.</source>
        <translation>Вставь этот адрес в MCP-настройки ассистента. Вход выполняется через твой аккаунт VellDesk.</translation>
    </message>
    <message>
        <source>Push-to-talk key</source>
        <translation>Клавиша «зажми и говори»</translation>
    </message>
    <message>
        <source>Reset Permissions</source>
        <translation>Сбросить разрешения</translation>
    </message>
    <message>
        <source>Run Setup Again</source>
        <translation>Пройти настройку заново</translation>
    </message>
    <message>
        <source>Show in File Manager</source>
        <translation>Показать в файловом менеджере</translation>
    </message>
    <message>
        <source>Sign Out</source>
        <translation>Выйти</translation>
    </message>
    <message>
        <source>Sign Out and Remove</source>
        <translation>Выйти и удалить</translation>
    </message>
    <message>
        <source>Sign out?</source>
        <translation>Выйти из аккаунта?</translation>
    </message>
    <message>
        <source>Summaries</source>
        <extracomment>Settings: section title of the summary options</extracomment>
        <translation>Сводки</translation>
    </message>
    <message>
        <source>Summary language</source>
        <translation>Язык сводок</translation>
    </message>
    <message>
        <source>Telegram</source>
        <extracomment>Settings: section title of the Telegram link (a brand name)
----------
Settings: title of the linked Telegram account (a brand name)</extracomment>
        <translation>Telegram</translation>
    </message>
    <message>
        <source>This permanently deletes your account, recordings, transcripts and summaries. It cannot be undone.</source>
        <translation>Аккаунт, записи, расшифровки и сводки будут удалены навсегда. Это нельзя отменить.</translation>
    </message>
    <message>
        <source>Transcription Languages</source>
        <translation>Языки расшифровки</translation>
    </message>
    <message>
        <source>Used for dictation and live transcription. One language starts fastest.</source>
        <translation>Используется для диктовки и живой расшифровки. С одним языком запуск быстрее.</translation>
    </message>
    <message>
        <source>Version</source>
        <extracomment>Settings, about: label of the application&apos;s version</extracomment>
        <translation>Версия</translation>
    </message>
    <message>
        <source>When off, closing the window leaves VellDesk in the tray.</source>
        <translation>Если выключено, после закрытия окна VellDesk остаётся в трее.</translation>
    </message>
</context>
<context>
    <name>SettingsView</name>
    <message>
        <source>A recording is running. Restarting now ends it without saving it.</source>
        <translation>Идёт запись. Перезапуск сейчас прервёт её без сохранения.</translation>
    </message>
    <message>
        <source>Accent color</source>
        <translation>Акцентный цвет</translation>
    </message>
    <message>
        <source>Amber</source>
        <extracomment>Settings: accent colour option</extracomment>
        <translation>Янтарный</translation>
    </message>
    <message>
        <source>App &amp; Account</source>
        <translation>Приложение и аккаунт</translation>
    </message>
    <message>
        <source>Appearance</source>
        <extracomment>Settings: section title of the looks (theme and accent)</extracomment>
        <translation>Внешний вид</translation>
    </message>
    <message>
        <source>Auto (match transcript)</source>
        <translation>Авто (как в расшифровке)</translation>
    </message>
    <message>
        <source>Blue</source>
        <extracomment>Settings: accent colour option</extracomment>
        <translation>Синий</translation>
    </message>
    <message>
        <source>Brief</source>
        <extracomment>Settings: summary length option, short</extracomment>
        <translation>Кратко</translation>
    </message>
    <message>
        <source>Chinese</source>
        <extracomment>Settings: summary language option, the Chinese language</extracomment>
        <translation>Китайский</translation>
    </message>
    <message>
        <source>Cleanup is off; dictated text is inserted after dictionary replacements.</source>
        <translation>Очистка выключена; текст вставляется после замен из словаря.</translation>
    </message>
    <message>
        <source>Cleanup level</source>
        <translation>Уровень очистки</translation>
    </message>
    <message>
        <source>Computer Use</source>
        <translation>Управление компьютером</translation>
    </message>
    <message>
        <source>Context-aware formatting</source>
        <translation>Контекстное форматирование</translation>
    </message>
    <message>
        <source>Dark</source>
        <extracomment>Settings: theme option, dark colours</extracomment>
        <translation>Тёмная</translation>
    </message>
    <message>
        <source>Detailed</source>
        <extracomment>Settings: summary length option, long</extracomment>
        <translation>Подробно</translation>
    </message>
    <message>
        <source>Dictated text is cleaned up before insertion.</source>
        <translation>Перед вставкой текст проходит очистку.</translation>
    </message>
    <message>
        <source>Dictated text is cleaned up with app and textbox context before insertion.</source>
        <translation>Перед вставкой текст очищается с учётом приложения и текста рядом с курсором.</translation>
    </message>
    <message>
        <source>Edits for clarity and conciseness.</source>
        <translation>Делает текст яснее и короче.</translation>
    </message>
    <message>
        <source>Enable Dictation to use a global hold-to-talk hotkey.</source>
        <translation>Включи диктовку, чтобы использовать глобальную клавишу «зажми и говори».</translation>
    </message>
    <message>
        <source>English</source>
        <extracomment>Settings: summary language option, the English language</extracomment>
        <translation>Английский</translation>
    </message>
    <message>
        <source>Experimental. While the assistant is open, Vell can open the apps and links you approve. Off by default.</source>
        <translation>Экспериментально. Пока ассистент открыт, Vell может открывать приложения и ссылки, которые вы одобрили. По умолчанию выключено.</translation>
    </message>
    <message>
        <source>French</source>
        <extracomment>Settings: summary language option, the French language</extracomment>
        <translation>Французский</translation>
    </message>
    <message>
        <source>German</source>
        <extracomment>Settings: summary language option, the German language</extracomment>
        <translation>Немецкий</translation>
    </message>
    <message>
        <source>Grant</source>
        <extracomment>Settings, permissions: button that asks for a permission (a verb)</extracomment>
        <translation>Разрешить</translation>
    </message>
    <message>
        <source>Grant Accessibility for the global hotkey and automatic paste.</source>
        <translation>Дай доступ к Универсальному доступу для глобальной клавиши и автоматической вставки.</translation>
    </message>
    <message>
        <source>Grant Microphone permission to capture your voice.</source>
        <translation>Дай доступ к микрофону, чтобы записывать голос.</translation>
    </message>
    <message>
        <source>Granted</source>
        <extracomment>Settings, permissions: state of a permission the user has given</extracomment>
        <translation>Разрешено</translation>
    </message>
    <message>
        <source>Graphite</source>
        <extracomment>Settings: accent colour option (dark grey)</extracomment>
        <translation>Графит</translation>
    </message>
    <message>
        <source>Green</source>
        <extracomment>Settings: accent colour option</extracomment>
        <translation>Зелёный</translation>
    </message>
    <message>
        <source>High</source>
        <extracomment>Settings: dictation clean-up level, the most clean-up</extracomment>
        <translation>Сильная</translation>
    </message>
    <message>
        <source>Hold %1 to dictate. Release to paste. Double-tap to start hands-free; press once to stop.</source>
        <translation>Зажми %1, чтобы диктовать. Отпусти, чтобы вставить. Двойное нажатие включает режим без рук; одно нажатие останавливает.</translation>
    </message>
    <message>
        <source>Inbox &amp; Sources</source>
        <translation>Инбокс и источники</translation>
    </message>
    <message>
        <source>Inserts the dictated text after dictionary replacements.</source>
        <translation>Вставляет текст после замен из словаря.</translation>
    </message>
    <message>
        <source>Japanese</source>
        <extracomment>Settings: summary language option, the Japanese language</extracomment>
        <translation>Японский</translation>
    </message>
    <message>
        <source>Language, voice identity, summaries, dictation, and permissions.</source>
        <translation>Язык, голосовой профиль, саммари, диктовка и разрешения.</translation>
    </message>
    <message>
        <source>Let Vell control this computer</source>
        <translation>Разрешить Vell управлять этим компьютером</translation>
    </message>
    <message>
        <source>Light</source>
        <extracomment>Settings: theme option, light colours</extracomment>
        <translation>Светлая</translation>
    </message>
    <message>
        <source>Light</source>
        <comment>cleanup level</comment>
        <translation>Лёгкая</translation>
    </message>
    <message>
        <source>Medium</source>
        <extracomment>Settings: summary length option, middling (of a summary)</extracomment>
        <translation>Средне</translation>
    </message>
    <message>
        <source>Medium</source>
        <comment>cleanup level</comment>
        <translation>Средняя</translation>
    </message>
    <message>
        <source>None</source>
        <extracomment>Settings: dictation clean-up level, no clean-up</extracomment>
        <translation>Нет</translation>
    </message>
    <message>
        <source>Not selected</source>
        <translation>Не выбрано</translation>
    </message>
    <message>
        <source>Preview</source>
        <extracomment>Settings, appearance: title of the sample of the chosen looks</extracomment>
        <translation>Предпросмотр</translation>
    </message>
    <message>
        <source>Primary</source>
        <extracomment>Settings, appearance: sample of a main button in the accent colour</extracomment>
        <translation>Основная</translation>
    </message>
    <message>
        <source>Removes filler words and fixes grammar.</source>
        <translation>Убирает слова-паразиты и правит грамматику.</translation>
    </message>
    <message>
        <source>Requires an audio output with a monitor source</source>
        <translation>Нужен аудиовыход с источником-монитором</translation>
    </message>
    <message>
        <source>Resetting privacy permissions is not available on this system.</source>
        <translation>Сброс разрешений конфиденциальности недоступен в этой системе.</translation>
    </message>
    <message>
        <source>Restart</source>
        <extracomment>Restart question: button that restarts the application</extracomment>
        <translation>Перезапустить</translation>
    </message>
    <message>
        <source>Restart Required</source>
        <translation>Нужен перезапуск</translation>
    </message>
    <message>
        <source>Restart VellDesk</source>
        <translation>Перезапустить VellDesk</translation>
    </message>
    <message>
        <source>Restart VellDesk so the system applies Accessibility to this running app.</source>
        <translation>Перезапусти VellDesk, чтобы система применила разрешение Универсального доступа к запущенному приложению.</translation>
    </message>
    <message>
        <source>Restart VellDesk?</source>
        <translation>Перезапустить VellDesk?</translation>
    </message>
    <message>
        <source>Rewrites for brevity and polish.</source>
        <translation>Переписывает текст кратко и гладко.</translation>
    </message>
    <message>
        <source>Rose</source>
        <extracomment>Settings: accent colour option</extracomment>
        <translation>Розовый</translation>
    </message>
    <message>
        <source>Russian</source>
        <extracomment>Settings: summary language option, the Russian language</extracomment>
        <translation>Русский</translation>
    </message>
    <message>
        <source>Selected</source>
        <extracomment>Settings: accessible description of the chosen accent colour</extracomment>
        <translation>Выбрано</translation>
    </message>
    <message>
        <source>Server, Telegram, MCP, and source connections that feed Inbox.</source>
        <translation>Сервер, Telegram, MCP и источники, которые наполняют Инбокс.</translation>
    </message>
    <message>
        <source>Settings</source>
        <extracomment>Settings, permissions: button that opens the system settings
----------
Settings page: page title</extracomment>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Settings area</source>
        <translation>Раздел настроек</translation>
    </message>
    <message>
        <source>Spanish</source>
        <extracomment>Settings: summary language option, the Spanish language</extracomment>
        <translation>Испанский</translation>
    </message>
    <message>
        <source>System</source>
        <comment>accent colour</comment>
        <translation>Системный</translation>
    </message>
    <message>
        <source>System</source>
        <comment>appearance</comment>
        <translation>Системная</translation>
    </message>
    <message>
        <source>System Audio</source>
        <translation>Системный звук</translation>
    </message>
    <message>
        <source>Test System Audio</source>
        <translation>Проверить системный звук</translation>
    </message>
    <message>
        <source>Testing...</source>
        <extracomment>Settings, permissions: button text while system audio is being tested</extracomment>
        <translation>Проверяем...</translation>
    </message>
    <message>
        <source>Theme</source>
        <extracomment>Settings, appearance: label of the light/dark choice</extracomment>
        <translation>Тема</translation>
    </message>
    <message>
        <source>Theme, account status, sign-out, and account deletion.</source>
        <translation>Тема, статус аккаунта, выход и удаление аккаунта.</translation>
    </message>
    <message>
        <source>Translation target</source>
        <translation>Язык перевода</translation>
    </message>
    <message>
        <source>Uses the active app and nearby textbox text to format dictation for email, chat, code, and notes.</source>
        <translation>Учитывает активное приложение и текст рядом с курсором, чтобы форматировать диктовку для почты, чатов, кода и заметок.</translation>
    </message>
    <message>
        <source>Uses the system&apos;s adaptive colors so the accent works in Light, Dark, and increased contrast modes.</source>
        <translation>Использует адаптивные системные цвета, чтобы акцент работал в светлой, тёмной и контрастной темах.</translation>
    </message>
    <message>
        <source>Violet</source>
        <extracomment>Settings: accent colour option</extracomment>
        <translation>Фиолетовый</translation>
    </message>
    <message>
        <source>Voice &amp; AI</source>
        <translation>Голос и AI</translation>
    </message>
    <message>
        <source>Dictation cannot hear the hotkey or paste in this session.</source>
        <translation>В этом сеансе диктовка не слышит сочетание клавиш и не может вставлять текст.</translation>
    </message>
    <message>
        <source>Hold %1 while an X application is in front to dictate into it; release to paste. Native Wayland windows are not reached in this session.</source>
        <translation>Удерживай %1, пока впереди X-приложение, чтобы диктовать в него; отпусти, чтобы вставить. Собственные окна Wayland в этом сеансе недоступны.</translation>
    </message>
    <message>
        <source>X applications only</source>
        <translation>Только X-приложения</translation>
    </message>
    <message>
        <source>Unavailable in this session</source>
        <translation>Недоступно в этом сеансе</translation>
    </message>
    <message>
        <source>In this Wayland session the hotkey is heard and text is pasted only while an X application (XWayland) is in front.</source>
        <translation>В этом сеансе Wayland сочетание клавиш слышно и текст вставляется, только пока впереди X-приложение (XWayland).</translation>
    </message>
    <message>
        <source>This session has no X display with the XInput2 and XTest extensions, so the hotkey and the paste cannot work here.</source>
        <translation>В этом сеансе нет X-дисплея с расширениями XInput2 и XTest, поэтому сочетание клавиш и вставка здесь не работают.</translation>
    </message>
    <message>
        <source>Key bound in the compositor</source>
        <translation>Клавиша назначена в композиторе</translation>
    </message>
    <message>
        <source>Wayland windows cannot see other applications&apos; keys: bind a key in your compositor to run &quot;velldesk --dictation press&quot; when it goes down and &quot;velldesk --dictation release&quot; when it comes up. The text is then pasted into whichever window has the focus.</source>
        <translation>Окна Wayland не видят клавиш других приложений: назначь в композиторе клавишу, которая запускает «velldesk --dictation press», когда её нажимают, и «velldesk --dictation release», когда отпускают. Текст тогда вставляется в окно, у которого фокус.</translation>
    </message>
    <message>
        <source>Hold the key you bound in the compositor to dictate; release to paste. Two quick presses start hands-free; press once to stop.</source>
        <translation>Удерживай клавишу, назначенную в композиторе, чтобы диктовать; отпусти, чтобы вставить. Два быстрых нажатия включают режим без рук; одно нажатие останавливает.</translation>
    </message>
    <message>
        <source>Receive beta updates</source>
        <translation>Получать бета-версии</translation>
    </message>
    <message>
        <source>Beta versions come earlier and may be less stable.</source>
        <translation>Бета-версии выходят раньше и могут работать менее стабильно.</translation>
    </message>
    <message>
        <source>Check for Updates…</source>
        <translation>Проверить обновления…</translation>
    </message>
    <message>
        <source>%1, the desktop&apos;s shortcut: change it in System Settings → Shortcuts.</source>
        <translation>%1, сочетание клавиш рабочего стола: его можно изменить в «Параметры системы → Комбинации клавиш».</translation>
    </message>
    <message>
        <source>The key bound to &quot;velldesk --dictation toggle&quot; in Settings → Keyboard → Custom Shortcuts.</source>
        <translation>Клавиша, назначенная команде «velldesk --dictation toggle» в «Настройки → Клавиатура → Свои сочетания клавиш».</translation>
    </message>
    <message>
        <source>The key bound in the compositor to &quot;velldesk --dictation press&quot; and &quot;release&quot; (for sway, in ~/.config/sway/config).</source>
        <translation>Клавиша, назначенная в композиторе командам «velldesk --dictation press» и «release» (для sway — в ~/.config/sway/config).</translation>
    </message>
    <message>
        <source>Press the key you bound to &quot;velldesk --dictation toggle&quot; to start dictating; press it again to paste.</source>
        <translation>Нажми клавишу, назначенную команде «velldesk --dictation toggle», чтобы начать диктовку; нажми её ещё раз, чтобы вставить текст.</translation>
    </message>
    <message>
        <source>Wayland windows cannot see other applications&apos; keys, and GNOME runs a shortcut&apos;s command only when its key goes down: in Settings → Keyboard → Custom Shortcuts, bind a key to &quot;velldesk --dictation toggle&quot;. Press it once to start dictating and again to paste into whichever window has the focus.</source>
        <translation>Окна Wayland не видят клавиш других приложений, а GNOME выполняет команду сочетания клавиш только при нажатии клавиши: в «Настройки → Клавиатура → Свои сочетания клавиш» назначь клавишу команде «velldesk --dictation toggle». Нажми её один раз, чтобы начать диктовку, и ещё раз, чтобы вставить текст в окно, где находится фокус.</translation>
    </message>
    <message>
        <source>Bind a key in the compositor</source>
        <translation>Назначь клавишу в композиторе</translation>
    </message>
    <message>
        <source>This desktop binds only key combinations for applications, not a modifier key alone such as Right Super: hold %1 to dictate.</source>
        <translation>Этот рабочий стол назначает приложениям только сочетания клавиш, а не одну клавишу-модификатор вроде правой Super: для диктовки удерживай %1.</translation>
    </message>
    <message>
        <source>At the first paste into a native window after each start, the desktop asks whether VellDesk may send keys to other windows (&quot;Allow remote interaction&quot;), since this desktop&apos;s portal cannot remember the answer. Allow it so that dictated text is pasted; otherwise it stays on the clipboard.</source>
        <translation>При первой вставке в родное окно после каждого запуска рабочий стол спрашивает, можно ли VellDesk отправлять нажатия клавиш в другие окна («Разрешить удалённое взаимодействие»): портал этого рабочего стола не запоминает ответ. Разреши, чтобы надиктованный текст вставлялся; иначе он останется в буфере обмена.</translation>
    </message>
    <message>
        <source>VellDesk&apos;s windows are native Wayland windows in this run (VELLDESK_NATIVE_WAYLAND), so the dictation pill takes the keyboard from the window you dictate into and the text may not reach it: start VellDesk without that setting to paste reliably.</source>
        <translation>В этом запуске окна VellDesk — родные окна Wayland (VELLDESK_NATIVE_WAYLAND), поэтому плашка диктовки забирает клавиатуру у окна, в которое ты диктуешь, и текст может туда не попасть: чтобы вставка работала надёжно, запусти VellDesk без этой настройки.</translation>
    </message>
</context>
<context>
    <name>Shell</name>
    <message>
        <source>A recording is running</source>
        <translation>Идет запись</translation>
    </message>
    <message>
        <source>App language</source>
        <translation>Язык приложения</translation>
    </message>
    <message>
        <source>Cancel</source>
        <extracomment>Question dialog: button that answers no</extracomment>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Quitting now stops the recording. Quit VellDesk?</source>
        <translation>Если выйти сейчас, запись остановится. Выйти из VellDesk?</translation>
    </message>
    <message>
        <source>Sign Out and Remove</source>
        <translation>Выйти и удалить</translation>
    </message>
    <message>
        <source>Sign out?</source>
        <translation>Выйти из аккаунта?</translation>
    </message>
    <message>
        <source>Stop and Quit</source>
        <translation>Остановить и выйти</translation>
    </message>
    <message>
        <source>Updates come with your system</source>
        <translation>Обновления приходят вместе с системой</translation>
    </message>
    <message>
        <source>VellDesk is updated by your system&apos;s package manager, as your other applications are. Install new versions there.</source>
        <translation>VellDesk обновляется менеджером пакетов системы, как и другие приложения. Устанавливай новые версии там.</translation>
    </message>
    <message>
        <source>OK</source>
        <extracomment>Message dialog: button that closes it</extracomment>
        <translation>ОК</translation>
    </message>
</context>
<context>
    <name>SignOut</name>
    <message>
        <source>VellDesk removes the local data of this account from this computer. Your recordings stay in your account.</source>
        <translation>VellDesk удалит локальные данные этого аккаунта с компьютера. Записи останутся в аккаунте.</translation>
    </message>
    <message numerus="yes">
        <source>%n recording saved on this computer has not been uploaded yet: signing out now removes it for good. Your other recordings stay in your account.</source>
        <translation>
            <numerusform>%n запись на этом компьютере ещё не загружена: после выхода она пропадёт навсегда. Остальные записи останутся в аккаунте.</numerusform>
            <numerusform>%n записи на этом компьютере ещё не загружены: после выхода они пропадут навсегда. Остальные записи останутся в аккаунте.</numerusform>
            <numerusform>%n записей на этом компьютере ещё не загружены: после выхода они пропадут навсегда. Остальные записи останутся в аккаунте.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n recordings saved on this computer have not been uploaded yet: signing out now removes them for good. Your other recordings stay in your account.</source>
        <translation>
            <numerusform>%n запись на этом компьютере ещё не загружена: после выхода она пропадёт навсегда. Остальные записи останутся в аккаунте.</numerusform>
            <numerusform>%n записи на этом компьютере ещё не загружены: после выхода они пропадут навсегда. Остальные записи останутся в аккаунте.</numerusform>
            <numerusform>%n записей на этом компьютере ещё не загружены: после выхода они пропадут навсегда. Остальные записи останутся в аккаунте.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>SpeakerChipView</name>
    <message>
        <source>Auto-assigned (%1% match). Click to override.</source>
        <translation>Назначено автоматически, совпадение %1%. Нажми, чтобы изменить.</translation>
    </message>
    <message>
        <source>Click to assign</source>
        <translation>Нажми, чтобы назначить</translation>
    </message>
    <message>
        <source>Speaker</source>
        <extracomment>The label of a transcript paragraph whose speaker has no name.</extracomment>
        <translation>Говорящий</translation>
    </message>
</context>
<context>
    <name>SpeakerLabelText</name>
    <message>
        <source>Speaker</source>
        <extracomment>Transcript: name of a speaker nobody has named</extracomment>
        <translation>Говорящий</translation>
    </message>
    <message>
        <source>Speaker %1</source>
        <translation>Говорящий %1</translation>
    </message>
    <message>
        <source>You</source>
        <extracomment>Transcript: the speaker who is the user</extracomment>
        <translation>Ты</translation>
    </message>
</context>
<context>
    <name>StorageFailureNotice</name>
    <message>
        <source>VellDesk cannot save your data</source>
        <translation>VellDesk не может сохранить твои данные</translation>
    </message>
    <message>
        <source>Your sign-in cannot be saved in %1, so you will be signed out when VellDesk quits. Check that the folder can be written.</source>
        <translation>Вход не удаётся сохранить в %1, поэтому после выхода из VellDesk вход придётся выполнить снова. Проверь, что в эту папку можно записывать.</translation>
    </message>
    <message>
        <source>Settings cannot be saved in %1: changes last until VellDesk quits. Check that the folder can be written.</source>
        <translation>Настройки не удаётся сохранить в %1: изменения действуют до выхода из VellDesk. Проверь, что в эту папку можно записывать.</translation>
    </message>
    <message>
        <source>Dictations cannot be saved in %1: they are kept only until VellDesk quits. Check that the folder can be written.</source>
        <translation>Диктовки не удаётся сохранить в %1: они хранятся только до выхода из VellDesk. Проверь, что в эту папку можно записывать.</translation>
    </message>
    <message>
        <source>VellDesk settings were reset</source>
        <translation>Настройки VellDesk сброшены</translation>
    </message>
    <message>
        <source>Your settings could not be read, so VellDesk started with the defaults; the damaged file is kept as %1.</source>
        <translation>Настройки не удалось прочитать, поэтому VellDesk запущен с настройками по умолчанию; повреждённый файл сохранён как %1.</translation>
    </message>
</context>
<context>
    <name>TranscriptSegmentsModel</name>
    <message>
        <source>Speaker</source>
        <extracomment>The label of a transcript paragraph whose speaker has no name.</extracomment>
        <translation>Говорящий</translation>
    </message>
</context>
<context>
    <name>TranscriptionModelDescriptionCopy</name>
    <message>
        <source>Default for dictation. Deepgram Nova-3 for fast streaming speech recognition.</source>
        <translation>По умолчанию для диктовки. Deepgram Nova-3 для быстрого потокового распознавания речи.</translation>
    </message>
    <message>
        <source>Default for live recording. Deepgram Nova-3 for fast streaming speech recognition.</source>
        <translation>По умолчанию для живой записи. Deepgram Nova-3 для быстрого потокового распознавания речи.</translation>
    </message>
    <message>
        <source>Default for full recording transcription. ElevenLabs Scribe v2 with speaker separation.</source>
        <translation>По умолчанию для полной расшифровки записи. ElevenLabs Scribe v2 с разделением по говорящим.</translation>
    </message>
    <message>
        <source>Default for cleaning up dictated text. Cerebras GPT-OSS 120B.</source>
        <translation>По умолчанию для очистки продиктованного текста. Cerebras GPT-OSS 120B.</translation>
    </message>
    <message>
        <source>The model&apos;s description is not translated yet.</source>
        <translation>Описание модели пока не локализовано.</translation>
    </message>
</context>
<context>
    <name>TrayPanel</name>
    <message>
        <source>Alt (Left)</source>
        <translation>Alt слева</translation>
    </message>
    <message>
        <source>Alt (Right)</source>
        <translation>Alt справа</translation>
    </message>
    <message>
        <source>Copy last dictation to clipboard</source>
        <translation>Скопировать последнюю диктовку</translation>
    </message>
    <message>
        <source>Dictation</source>
        <extracomment>Tray panel: heading of the dictation section</extracomment>
        <translation>Диктовка</translation>
    </message>
    <message>
        <source>Dictation is disabled</source>
        <translation>Диктовка выключена</translation>
    </message>
    <message>
        <source>Hold %1 to dictate</source>
        <translation>Зажми %1, чтобы диктовать</translation>
    </message>
    <message>
        <source>Import Audio File</source>
        <translation>Импорт аудиофайла</translation>
    </message>
    <message>
        <source>No recordings yet</source>
        <translation>Записей пока нет</translation>
    </message>
    <message>
        <source>Not signed in</source>
        <translation>Вход не выполнен</translation>
    </message>
    <message>
        <source>Open App</source>
        <translation>Открыть приложение</translation>
    </message>
    <message>
        <source>Pause Recording</source>
        <translation>Пауза</translation>
    </message>
    <message>
        <source>Quit</source>
        <extracomment>Tray panel: button that quits the application</extracomment>
        <translation>Выйти</translation>
    </message>
    <message>
        <source>Ready</source>
        <extracomment>Tray panel: status while nothing is being recorded</extracomment>
        <translation>Готово</translation>
    </message>
    <message>
        <source>Recent</source>
        <extracomment>Tray panel: heading over the latest recordings</extracomment>
        <translation>Недавние</translation>
    </message>
    <message>
        <source>Record</source>
        <extracomment>Tray panel: command that starts a new recording (a verb)</extracomment>
        <translation>Записать</translation>
    </message>
    <message>
        <source>Resume Recording</source>
        <translation>Продолжить запись</translation>
    </message>
    <message>
        <source>Saving Transcript</source>
        <translation>Сохраняем расшифровку</translation>
    </message>
    <message>
        <source>Saving transcript</source>
        <translation>Сохраняем расшифровку</translation>
    </message>
    <message>
        <source>Settings</source>
        <extracomment>Tray panel: button that opens the settings</extracomment>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Stop Recording</source>
        <translation>Остановить запись</translation>
    </message>
    <message>
        <source>Super (Right)</source>
        <translation>Super справа</translation>
    </message>
    <message>
        <source>Untitled</source>
        <extracomment>Tray panel: title of a recording that has none</extracomment>
        <translation>Без названия</translation>
    </message>
</context>
<context>
    <name>WindowFrame</name>
    <message>
        <source>&amp;File</source>
        <extracomment>Menu bar: the File menu (&amp; marks the access key)</extracomment>
        <translation>&amp;Файл</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <extracomment>Menu bar: the View menu (&amp; marks the access key)</extracomment>
        <translation>&amp;Вид</translation>
    </message>
    <message>
        <source>All Recordings</source>
        <translation>Все записи</translation>
    </message>
    <message>
        <source>Dictionary</source>
        <extracomment>View menu: command that shows the dictation dictionary</extracomment>
        <translation>Словарь</translation>
    </message>
    <message>
        <source>History</source>
        <extracomment>View menu: command that shows the dictation history</extracomment>
        <translation>История</translation>
    </message>
    <message>
        <source>Import Audio File</source>
        <translation>Импорт аудиофайла</translation>
    </message>
    <message>
        <source>New Recording</source>
        <translation>Новая запись</translation>
    </message>
    <message>
        <source>Pause Recording</source>
        <translation>Пауза</translation>
    </message>
    <message>
        <source>Quit</source>
        <extracomment>File menu: command that quits the application</extracomment>
        <translation>Выйти</translation>
    </message>
    <message>
        <source>Resume Recording</source>
        <translation>Продолжить запись</translation>
    </message>
    <message>
        <source>Search</source>
        <extracomment>View menu: command that shows the search page</extracomment>
        <translation>Поиск</translation>
    </message>
    <message>
        <source>Settings</source>
        <extracomment>View menu: command that shows the settings page</extracomment>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Settings…</source>
        <extracomment>File menu: command that opens the settings</extracomment>
        <translation>Настройки…</translation>
    </message>
    <message>
        <source>Stop Recording</source>
        <translation>Остановить запись</translation>
    </message>
    <message>
        <source>Trash</source>
        <extracomment>View menu: command that shows the deleted recordings</extracomment>
        <translation>Корзина</translation>
    </message>
    <message>
        <source>Check for Updates…</source>
        <translation>Проверить обновления…</translation>
    </message>
</context>
<context>
    <name>language</name>
    <message>
        <source>Follow system</source>
        <comment>language.followSystem</comment>
        <extracomment>Language picker option</extracomment>
        <translation>Как в системе</translation>
    </message>
</context>
<context>
    <name>vell::PortalShortcutKeyMonitor</name>
    <message>
        <source>Hold to dictate</source>
        <translation>Удерживай, чтобы диктовать</translation>
    </message>
</context>
</TS>
