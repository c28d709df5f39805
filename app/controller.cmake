# zentrova_app: the document, the controller (Document, Controller) and the notification
# engine it owns. The classes' methods are spread over several files by subject; each is listed here.
set(ZENTROVA_APP_SOURCES
  Document.cpp
  Controller.cpp
  ControllerFile.cpp
  ControllerMailTest.cpp
  NotificationEngine.cpp
  NotificationEngineDigest.cpp
  NotificationEngineOutbox.cpp
  WorkFolderCleanup.cpp
  DailyLogFile.cpp
  AutostartEntry.cpp
  SetupChecklist.cpp
)
list(TRANSFORM ZENTROVA_APP_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)

add_library(zentrova_app STATIC ${ZENTROVA_APP_SOURCES})
zentrova_expose_folder(zentrova_app app)
target_link_libraries(zentrova_app PUBLIC zentrova_display zentrova_log zentrova_notify zentrova_outbox zentrova_mail
                      zentrova_settings zentrova_ical zentrova_schedule zentrova_os zentrova_text)
