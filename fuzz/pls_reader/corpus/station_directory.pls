[playlist]
numberofentries=3
File1=http://198.51.100.7:8000/;
Title1=(#1 - 12/500) Test Radio
Length1=-1
File2=http://198.51.100.8:8000/;stream.mp3
Title2=(#2 - 3/500) Test Radio
Length2=-1
File3=http://198.51.100.9:80/stream
Title3=(#3 - 0/100) Test Radio
Length3=-1
Version=2
