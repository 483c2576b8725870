﻿
[Playlist]
NumberOfEntries=1
File1=https://radio.example/live
Title1=Radio
Length1=-1
