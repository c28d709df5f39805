Set sMail = CreateObject("CDO.Message")
sMail.From = "ŽR“c<yamada@example.jp>"
sMail.To = "a@example.jp;b@example.jp"
sMail.Cc = "c@example.jp"
sMail.Bcc = "d@example.jp"
sMail.Subject = "say ""hi"""
sMail.TextBody = "–{•¶" & vbCrLf & ""
sMail.Configuration.Fields.Item _
  ("http://schemas.microsoft.com/cdo/configuration/sendusing") = 2
sMail.Configuration.Fields.Item _
  ("http://schemas.microsoft.com/cdo/configuration/smtpserver") = "smtp.example.jp"
sMail.Configuration.Fields.Item _
  ("http://schemas.microsoft.com/cdo/configuration/smtpserverport") = 587
sMail.Configuration.Fields.Item _
  ("http://schemas.microsoft.com/cdo/configuration/smtpauthenticate") = 1
sMail.Configuration.Fields.Item _
  ("http://schemas.microsoft.com/cdo/configuration/sendusername") = "user"
sMail.Configuration.Fields.Item _
  ("http://schemas.microsoft.com/cdo/configuration/sendpassword") = "pa""ss"
sMail.Configuration.Fields.Update
sMail.Send
