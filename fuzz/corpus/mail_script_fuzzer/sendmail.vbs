Set sMail = CreateObject("CDO.Message")
sMail.From = "ŽR“c<yamada@example.jp>"
sMail.To = "a@example.jp;b@example.jp"
sMail.Subject = "‰ï‹c‚Ì‚¨’m‚ç‚¹"
sMail.TextBody = "‹c‘è" & vbCrLf & "Ž‘—¿" & vbCrLf & ""
sMail.Send
