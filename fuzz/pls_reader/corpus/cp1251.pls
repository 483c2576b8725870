[playlist]
File1=http://radio.example/r
Title1=Русское радио
