[playlist]
File1=http://r.example/
Title1=–усское радио новости музыка и песни каждый день
[playlist]
File1=http://r.example/
Title1=–усское радио новости музыка и песни каждый день
