Set sMail = CreateObject("CDO.Message")
sMail.From = _
  "x@example.jp"
sMail.To = "y"
sMail.Subject = ""
sMail.TextBody = "a" & VBCRLF & ""
sMail.Send
