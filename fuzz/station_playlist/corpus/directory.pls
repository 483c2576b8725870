[playlist]
numberofentries=2
File1=http://a.example:8000/;
Title1=(#1 - 5/500) Radio
Length1=-1
File2=http://b.example:8000/;
Title2=(#2 - 1/500) Radio
Length2=-1
Version=2
